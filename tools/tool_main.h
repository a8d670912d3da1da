// The command lines of textconv, balc and maskconv, apart from main() so that tests can run them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// textconv [--plain] IN OUT: converts the UTF-8 text IN into code page 437 with CR LF line
// ends; --plain writes unwritable characters as plain stand-ins instead of refusing them. On
// a fault it reports "IN:LINE: ..." on err, leaves no OUT behind and returns 1; a wrong
// command line returns 2.
int TextconvMain(const std::vector<std::string>& args, std::ostream& err);

// balc compile IN.menu OUT.bal | balc dump IN.bal OUT.menu (OUT "-" is out). A fault in the
// text is reported as "IN:LINE: ..." on err; compile then leaves no OUT behind. Returns 0 on
// success, 1 on a fault in the input or a file, 2 on a wrong command line.
int BalcMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// maskconv compile IN.mastext OUT.mas | maskconv dump IN.mas OUT.mastext |
// maskconv ansi IN.mas OUT (OUT "-" is out for dump and ansi). A fault in the text is reported
// as "IN:LINE: ...", a mask file of the wrong size as "IN: ..."; no OUT is left behind then.
// Returns 0 on success, 1 on a fault in the input or a file, 2 on a wrong command line.
int MaskconvMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
