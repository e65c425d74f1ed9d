// Line by line through the engine's own line-based text files (device profiles, bell lists).
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace autoeq {

// Reads on to the next line that holds something: a line ending's carriage return is dropped,
// blank lines and lines whose text starts with '#' are skipped. lineNo counts every line read;
// first is where the line's text begins. False at the end of the input.
bool nextContentLine(std::istream& in, std::string& line, int& lineNo, std::size_t& first);

}  // namespace autoeq
