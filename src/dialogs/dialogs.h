// Everything of the dialogs module in one include: ask, DialogButton, Box, DragDialog,
// KINDS, STYLE, front and the web-link door.
#pragma once

#include "dialogs/box.h"
#include "dialogs/drag_dialog.h"
#include "dialogs/front.h"
#include "dialogs/kinds.h"
#include "dialogs/web_link.h"
