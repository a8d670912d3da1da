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

// What becomes of a character that cannot stand in a code page 437 text file as itself:
// one that code page 437 does not have, or one whose byte is a control code (↑ is 24).
enum class Unwritable {
  kFault,  // the text is refused: a document must say what it means
  kPlain,  // written as the nearest plain characters (↑ as ^, — as -), else as ?
};

// Converts UTF-8 text with LF or CR LF line ends into code page 437 with CR LF line ends.
// Tabs and other control characters are kept; a last line without a line end gets none.
// Invalid UTF-8 is a fault; so are unwritable characters unless `unwritable` says kPlain.
ConvertedText ConvertText(std::string_view utf8, Unwritable unwritable = Unwritable::kFault);

// The plain stand-in for an unwritable character: printable ASCII, "?" when there is no
// nearer one.
std::string_view PlainStandIn(char32_t u);

}  // namespace tools
