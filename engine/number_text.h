// A number in the engine's messages and files, as printf writes it.
#pragma once

#include <string>

namespace autoeq {

// v through `format` (one double conversion, "%g" unless told), cut at 31 characters.
std::string formatNumber(double v, const char* format = "%g");

// v with `decimals` (0 .. 9) digits after the point appended to out, the very text of printf's
// "%.<decimals>f" (the exact value rounded to nearest, ties to even, "-" on every negative value
// and on -0), without printf's cost; values of 1e9 or more, infinities and NaN go through printf.
void appendFixed(std::string& out, double v, int decimals);

}  // namespace autoeq
