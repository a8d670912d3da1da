// Conversion of UTF-8 documents into the code page 437 text files the programs read.
#pragma once

#include <string>
#include <string_view>

namespace tools {

struct ConvertedText {
  std::string bytes;   // code page 437, CR LF line ends
  int error_line = 0;  // the line of the first fault, 0 when there is none
  std::string error;   // what is wrong there, empty on success
};

// Converts UTF-8 text with LF or CR LF line ends into code page 437 with CR LF line ends.
// Tabs and other control characters are kept; a last line without a line end gets none.
// Invalid UTF-8 and characters without a code page 437 byte are faults.
ConvertedText ConvertText(std::string_view utf8);

}  // namespace tools
