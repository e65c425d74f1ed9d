// Where a run writes, checked before the analysis: no output takes the place of an input, a
// device, a folder or another file of the set.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

// The absolute path with symbolic links resolved as far as the path exists; the rest as written,
// with "." and ".." taken by name.
std::string canonicalPath(const std::string& path);

// True when the two paths name one file: the same inode, or the same canonical path. "-" is
// standard input, the file it was redirected from.
bool sameFile(const std::string& a, const std::string& b);

// A file the run writes beside its set (option: how messages name it, "--json"): refused when it
// names a folder, a device, a pipe, one of the inputs, or a file of the set (setDir/setNames).
// Throws InputError "--json: PATH is ...".
void checkOutputFile(const std::string& option, const std::string& path, const std::vector<std::string>& inputs,
                     const std::string& setDir, const std::vector<std::string>& setNames);

// The set's folder: refused when one of its files would replace an input. Throws InputError.
void checkSetFolder(const std::string& setDir, const std::vector<std::string>& setNames,
                    const std::vector<std::string>& inputs);

// The names a set's files may have in its folder (the output formats that are files of a set).
std::vector<std::string> setFileNames();

// Both checks for a run into outDir with its --json file (empty: none; "-": standard output).
void checkOutputs(const std::string& outDir, const std::string& jsonPath, const std::vector<std::string>& inputs);

}  // namespace autoeq
