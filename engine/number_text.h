// A number in the engine's messages and files, as printf writes it.
#pragma once

#include <string>

namespace autoeq {

// v through `format` (one double conversion, "%g" unless told), cut at 31 characters.
std::string formatNumber(double v, const char* format = "%g");

}  // namespace autoeq
