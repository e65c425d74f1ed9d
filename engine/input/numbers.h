// Strict number parsing for the readers and the options: the whole text must be one finite number.
#pragma once

#include <string>

namespace autoeq {

bool parseDouble(const std::string& text, double& value);
bool parseInt(const std::string& text, int& value);

}  // namespace autoeq
