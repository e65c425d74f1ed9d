// Output files written whole or not at all: the data goes to a temporary file in the target's
// directory, which is renamed over the target only once it is complete.
#pragma once

#include <functional>
#include <string>

namespace autoeq {

// Calls write(fd) with a temporary file open for writing (the writer leaves it open), then renames
// it to path. The writer returns false (or throws) on failure; the temporary is then removed and
// RunError thrown (or the writer's exception passed on).
void writeAtomically(const std::string& path, const std::function<bool(int fd)>& write);

void writeTextAtomically(const std::string& path, const std::string& contents);

}  // namespace autoeq
