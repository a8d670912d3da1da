/*
 * Implements the three converters as functions that take their arguments and streams from the
 * caller and return an exit code. Each command reads its whole input into memory, has it converted
 * or checked, and writes the output only if no fault was found. Messages go to err with the
 * input's path in front, and with the line where one is known. The compile commands, textconv and
 * the mask views also remove an old output when their input is at fault; a wrong command line
 * touches no file.
 */
#include "tools/tool_main.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/mask_file.h"
#include "tools/menu_file.h"
#include "tools/output_file.h"
#include "tools/text_convert.h"

namespace tools {

namespace {

// Reads in binary mode, so CR LF and control bytes reach the converters unchanged. It reports a
// failure itself; callers only clean up and return 1. An empty file is a success with empty bytes,
// and when the file cannot be opened *bytes keeps its old value.
bool ReadFile(const std::string& path, std::string* bytes, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << path << ": cannot open: " << std::strerror(errno) << "\n";
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << path << ": cannot read\n";
    return false;
  }
  return true;
}

// A stale output would look like a good one to the build, so a step whose input is at
// fault removes it; a failed write leaves what the name stood for (WriteOutputFile).
void RemoveOutput(const std::string& path) {
  RemoveStaleOutput(path);
}

// The reason for a failure is written to err by WriteOutputFile, so callers turn false into exit
// code 1 without a message of their own.
bool WriteFile(const std::string& path, const std::string& bytes, std::ostream& err) {
  return WriteOutputFile(path, bytes, err);
}

// The kind goes directly before the message and must bring its own separator: "warning: " gives
// "m.menu:1: warning: ...", an empty one "m.menu:3: ...".
void Report(std::ostream& err, const std::string& path, const Diagnostic& d, const char* kind) {
  err << path << ":" << d.line << ": " << kind << d.message << "\n";
}

int Compile(const std::string& in_path, const std::string& out_path, std::ostream& err) {
  std::string text;
  if (!ReadFile(in_path, &text, err)) {
    RemoveOutput(out_path);
    return 1;
  }
  const CompiledMenu menu = CompileMenuText(text);
  // All errors and warnings are printed before the result is decided, so one run shows everything
  // the compiler found.
  for (const Diagnostic& d : menu.errors) Report(err, in_path, d, "");
  for (const Diagnostic& d : menu.warnings) Report(err, in_path, d, "warning: ");
  // Only errors stop the output. A menu with warnings alone is written and returns 0.
  if (!menu.errors.empty()) {
    RemoveOutput(out_path);
    return 1;
  }
  return WriteFile(out_path, MenuFileBytes(menu.records), err) ? 0 : 1;
}

// Unlike compile, a failed dump leaves an existing output file as it was.
int Dump(const std::string& in_path, const std::string& out_path, std::ostream& out,
         std::ostream& err) {
  std::string bytes;
  if (!ReadFile(in_path, &bytes, err)) return 1;
  std::vector<MenuRecord> records;
  if (!MenuFileRecords(bytes, &records)) {
    err << in_path << ": " << bytes.size() << " bytes is not a whole number of " << kRecordSize
        << "-byte records\n";
    return 1;
  }
  const std::string text = DumpMenuText(records);
  if (out_path == "-") {
    out << text;
    // A stream that failed while writing, such as a full disk behind standard output, must also
    // end with 1.
    return out ? 0 : 1;
  }
  return WriteFile(out_path, text, err) ? 0 : 1;
}

// Writes to the file or, for "-", to out.
bool WriteOutput(const std::string& path, const std::string& bytes, std::ostream& out,
                 std::ostream& err) {
  if (path == "-") {
    out << bytes;
    return static_cast<bool>(out);
  }
  return WriteFile(path, bytes, err);
}

// Follows the same steps as Compile, but a mask has no warnings: either there are errors and the
// output goes, or the bytes are written.
int CompileMask(const std::string& in_path, const std::string& out_path, std::ostream& err) {
  std::string text;
  if (!ReadFile(in_path, &text, err)) {
    RemoveOutput(out_path);
    return 1;
  }
  const CompiledMask mask = CompileMaskText(text);
  for (const Diagnostic& d : mask.errors) Report(err, in_path, d, "");
  if (!mask.errors.empty()) {
    RemoveOutput(out_path);
    return 1;
  }
  return WriteFile(out_path, mask.bytes, err) ? 0 : 1;
}

// dump and ansi: both read a whole mask file and write what convert makes of it.
int ShowMask(const std::string& in_path, const std::string& out_path, std::ostream& out,
             std::ostream& err, std::string (*convert)(std::string_view)) {
  std::string bytes;
  bool ok = ReadFile(in_path, &bytes, err);
  // The size is tested before convert runs, so convert only gets whole masks. After a failed read
  // the test is skipped, which keeps it to one message.
  if (ok && bytes.size() != kMaskSize) {
    err << in_path << ": " << bytes.size() << " bytes is not a mask of " << kMaskSize << " bytes\n";
    ok = false;
  }
  if (!ok) {
    // A "-" means the output stream here, so a file that happens to have that name must not be
    // deleted.
    if (out_path != "-") RemoveOutput(out_path);
    return 1;
  }
  return WriteOutput(out_path, convert(bytes), out, err) ? 0 : 1;
}

}  // namespace

// The flag counts only as the first argument and is taken out of a copy, after which exactly two
// names must remain: "--plain a b" leaves a and b, "--plain a" ends with the usage text and 2.
int TextconvMain(const std::vector<std::string>& args, std::ostream& err) {
  Unwritable unwritable = Unwritable::kFault;
  std::vector<std::string> files = args;
  if (!files.empty() && files[0] == "--plain") {
    unwritable = Unwritable::kPlain;
    files.erase(files.begin());
  }
  if (files.size() != 2) {
    err << "usage: textconv [--plain] IN OUT\n";
    return 2;
  }
  std::string text;
  if (!ReadFile(files[0], &text, err)) {
    RemoveOutput(files[1]);
    return 1;
  }
  const ConvertedText converted = ConvertText(text, unwritable);
  // The error text, not the line number, decides whether the conversion failed.
  if (!converted.error.empty()) {
    err << files[0] << ":" << converted.error_line << ": " << converted.error << "\n";
    RemoveOutput(files[1]);
    return 1;
  }
  return WriteFile(files[1], converted.bytes, err) ? 0 : 1;
}

// The argument count is tested before args[0] is read, so an empty command line falls through to
// the usage text. Only dump gives "-" a special meaning; compile passes it on as a file name.
int BalcMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 3 && args[0] == "compile") return Compile(args[1], args[2], err);
  if (args.size() == 3 && args[0] == "dump") return Dump(args[1], args[2], out, err);
  err << "usage: balc compile IN.menu OUT.bal\n"
         "       balc dump IN.bal OUT.menu   (OUT - writes to standard output)\n";
  return 2;
}

// dump and ansi differ only in the function handed to ShowMask, so the size check, the clean-up
// and the handling of "-" are the same for both.
int MaskconvMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 3 && args[0] == "compile") return CompileMask(args[1], args[2], err);
  if (args.size() == 3 && args[0] == "dump")
    return ShowMask(args[1], args[2], out, err, DumpMaskText);
  if (args.size() == 3 && args[0] == "ansi") return ShowMask(args[1], args[2], out, err, MaskAnsi);
  err << "usage: maskconv compile IN.mastext OUT.mas\n"
         "       maskconv dump IN.mas OUT.mastext   (OUT - writes to standard output)\n"
         "       maskconv ansi IN.mas OUT           (OUT - writes to standard output)\n";
  return 2;
}

}  // namespace tools
