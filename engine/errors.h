// Failures of the host program, by who is to blame.
#pragma once

#include <stdexcept>
#include <string>

namespace autoeq {

// Bad input from the user: a file, an option or a value the program cannot work with. The message
// names the file or option and the problem; the program exits with status 2 and writes nothing.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Anything else that stops a run (a library call that could not get memory, an output that could
// not be written); exit status 1.
struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace autoeq
