/*
 * Wraps strtod and strtol so that a text is accepted whole or not at all, leaving value untouched
 * on failure.
 */
#include "input/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cctype>

namespace autoeq {

bool parseDouble(const std::string& text, double& value) {
  // The C functions skip leading white space, so it has to be refused beforehand; trailing
  // characters are caught by the test of *end.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool parseInt(const std::string& text, int& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  // The range is symmetric, so -2147483648 is refused.
  if (end == begin || *end != '\0' || errno == ERANGE || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace autoeq
