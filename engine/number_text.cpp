#include "number_text.h"

#include <cstdio>

namespace autoeq {

std::string formatNumber(double v, const char* format) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

}  // namespace autoeq
