// The rows of the translation table, in table order. Only i18n.cpp reads them.
#pragma once

#include <vector>

namespace app {

struct TextRow {
  const char* key;
  const char* en;
  const char* fa;
};

const std::vector<TextRow>& text_rows();

}  // namespace app
