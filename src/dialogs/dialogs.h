// Everything of the dialogs module in one include: ask, DialogButton, Box, DragDialog,
// KINDS, STYLE, front, the web-link door and the labels held to their direction.
#pragma once

#include "dialogs/box.h"
#include "dialogs/drag_dialog.h"
#include "dialogs/front.h"
#include "dialogs/kinds.h"
#include "dialogs/text_direction.h"
#include "dialogs/web_link.h"
