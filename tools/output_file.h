// How the tools write what they make: never half a file under the output's name, and never
// anything removed that the name stood for before, whatever fails.
#pragma once

#include <ostream>
#include <string>

namespace tools {

// Writes `bytes` to `path`. A regular file (or a new one) is written as a new file beside
// it that takes the name only once it is whole, so a failure leaves what was there before;
// anything else the name stands for (a device, a pipe) is written as it is. A file-size
// limit is a failure like a full disk (the signal for it is ignored). On a failure says why
// on err ("PATH: cannot write: ...") and returns false.
bool WriteOutputFile(const std::string& path, const std::string& bytes, std::ostream& err);

// After a failed run: removes the output of an earlier one, which would look like a good
// one to the build, when `path` names a regular file; nothing else is touched.
void RemoveStaleOutput(const std::string& path);

}  // namespace tools
