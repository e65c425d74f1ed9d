/*
 * Loops over getline until a line has content; the carriage return goes first, so a line holding
 * only that is blank.
 */
#include "text_lines.h"

namespace autoeq {

bool nextContentLine(std::istream& in, std::string& line, int& lineNo, std::size_t& first) {
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    return true;
  }
  return false;
}

}  // namespace autoeq
