// For tests: the trace of what runs while a Capture lives, as the lines of a trace file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trace/trace.h"

namespace trace {

class Capture {
 public:
  Capture() { Watch(Keep, this); }
  ~Capture() { Watch(nullptr); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The lines told so far (trace::Line), each ended by a line feed.
  std::string Text() const { return Lines(0, lines.size()); }
  // `count` lines from line `first` (0-based) on, as many as there are.
  std::string Lines(size_t first, size_t count) const {
    std::string text;
    for (size_t i = first; i < lines.size() && i - first < count; ++i) text += lines[i] + "\n";
    return text;
  }
  // The index of the first line from `from` on that holds `part`; lines.size() if none.
  size_t Find(std::string_view part, size_t from = 0) const {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return i;
    return lines.size();
  }

  std::vector<std::string> lines;

  // A place in a body, for a test that calls an operation as a body would:
  // programs/lesson/lesson.cpp at `line`, which the lines show as [lesson.cpp:line].
  static Where InBody(int line) {
    static const std::string file = [] {
      const std::string self = __FILE__;
      return self.substr(0, self.size() - std::string_view("trace/capture.h").size()) +
             "programs/lesson/lesson.cpp";
    }();
    return Where(file.c_str(), line);
  }

 private:
  static void Keep(const Event& event, void* self) {
    static_cast<Capture*>(self)->lines.push_back(Line(event));
  }
};

}  // namespace trace
