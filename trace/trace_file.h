// The trace written into a file as the program runs, one call a line (trace::Line), each
// line written as it comes, so that a second window can follow the file (tail -f).
#pragma once

#include <string_view>

namespace trace {

// A trace file. It owns its descriptor and the watching: from a successful OpenTraceFile
// until it goes out of scope, on whatever way out, every event is written into it.
struct TraceFile {
  TraceFile() = default;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  int fd = -1;
};

// OpenTraceFile's refusal of the program's own terminal, whose screen the lines would
// break into.
constexpr int kOwnTerminal = -1;

// Creates the file `path`, or empties the one there, and starts writing the trace into it.
// A pipe takes it only while someone reads it; another terminal (a second window's
// /dev/pts/N) takes it as it is. 0, or why not: the system's error number (errno) or
// kOwnTerminal; then nobody watches.
int OpenTraceFile(TraceFile& file, const char* path);

// Why a trace file could not be opened, in German, as one sentence.
std::string_view WhyNotWritable(int error);

}  // namespace trace
