#include "viewer/read_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "terminal/scripted/scripted_terminal.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

// The reading the viewer's window is defined by: one FileByte after the other.
int64_t ByteByByteForward(ReadWindow& w, int64_t p, std::string& text, int& last) {
  text.clear();
  for (int b = FileByte(w, p);; b = FileByte(w, ++p)) {
    if (b == -1 || b == '\n') {
      last = b;
      return p;
    }
    if (text.size() < kLineLimit) text += static_cast<char>(b);
  }
}

int64_t ByteByByteBackward(ReadWindow& w, int64_t p, std::string& text) {
  std::string reversed;
  for (int b = FileByte(w, p); b != -1 && b != '\n'; b = FileByte(w, --p))
    reversed += static_cast<char>(b);
  if (reversed.size() > kLineLimit) reversed.erase(0, reversed.size() - kLineLimit);
  text.assign(reversed.rbegin(), reversed.rend());
  return p;
}

void Open(ReadWindow& w, const std::string& name) {
  console::Assign(w.file, name);
  ASSERT_EQ(console::Reset(w.file, 1), 0);
  StartReading(w);
}

// Where the two windows differ: empty when they stand at the same offset with the same
// count and the same bytes.
std::string WindowDifference(const ReadWindow& fast, const ReadWindow& slow) {
  if (fast.bufferStart != slow.bufferStart || fast.bufferCount != slow.bufferCount)
    return "window at " + std::to_string(fast.bufferStart) + "+" +
           std::to_string(fast.bufferCount) + ", byte by byte at " +
           std::to_string(slow.bufferStart) + "+" + std::to_string(slow.bufferCount);
  if (std::memcmp(fast.bytes, slow.bytes, static_cast<size_t>(fast.bufferCount)) != 0)
    return "the window's bytes differ";
  return {};
}

class ReadWindowTest : public ::testing::Test {
 protected:
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // Scans from random places in both directions with the bulk reading and byte by byte,
  // as the viewer's steps do (each scan starting where a line begins or ends), and
  // compares the results and the windows after every scan.
  static void CompareScans(const std::string& name, int64_t size, unsigned seed, int scans,
                           int64_t lowest = 0) {
    ReadWindow fast, slow;
    Open(fast, name);
    Open(slow, name);
    CompareScans(fast, slow, size, seed, scans, lowest);
  }

  // The same over two windows on one file, the scans from lowest to lowest + size.
  static void CompareScans(ReadWindow& fast, ReadWindow& slow, int64_t size, unsigned seed,
                           int scans, int64_t lowest) {
    std::mt19937_64 rng(seed);
    int64_t p = lowest;
    for (int i = 0; i < scans; ++i) {
      SCOPED_TRACE("scan " + std::to_string(i) + " from " + std::to_string(p));
      std::string fastText, slowText;
      int64_t fastStop = 0, slowStop = 0;
      const bool forward = rng() % 2 == 0;
      if (forward) {
        int fastLast = 0, slowLast = 0;
        fastStop = ScanForward(fast, p, fastText, fastLast);
        slowStop = ByteByByteForward(slow, p, slowText, slowLast);
        ASSERT_EQ(fastLast, slowLast);
      } else {
        fastStop = ScanBackward(fast, p, fastText);
        slowStop = ByteByByteBackward(slow, p, slowText);
      }
      ASSERT_EQ(fastStop, slowStop) << (forward ? "forward" : "backward");
      ASSERT_EQ(fastText, slowText) << (forward ? "forward" : "backward");
      ASSERT_EQ(WindowDifference(fast, slow), "") << (forward ? "forward" : "backward");
      // The next scan starts next to where this one stopped, as a step goes on from the
      // line it found, or anywhere now and then.
      switch (rng() % 4) {
        case 0:
          p = lowest + static_cast<int64_t>(rng() % static_cast<uint64_t>(size - lowest + 2));
          break;
        case 1: p = fastStop + 1; break;
        case 2: p = fastStop - 1; break;
        default: p = forward ? fastStop - 1 : fastStop + 1; break;
      }
      if (lowest > 0) p = std::max(p, lowest);  // below it the file is a hole without LFs
    }
  }

  scripted::TestFolder folder;
};

// Lines short and long, some longer than a block, some ending right at a block's or a
// window's edge, and no LF at the end: every scan gives what reading one byte after the
// other gives, and leaves the window where that leaves it.
TEST_F(ReadWindowTest, BulkScansAgreeWithReadingByteByByte) {
  struct Case {
    const char* what;
    std::vector<int64_t> lines;  // lengths without the LF
  } cases[] = {
      {"short lines", {0, 1, 5, 79, 80, 200, 300, 1023, 1024, 1025, 2000}},
      {"lines ending at block edges",
       {kBlockSize - 1, kBlockSize - 1, 0, kBlockSize, 5, kBlockSize - 2, kWindowSize - 1}},
      {"lines of several blocks",
       {3, 3 * kBlockSize + 17, 40, 2 * kBlockSize, 1, 5 * kBlockSize / 2}},
      {"one long line", {4 * kBlockSize + 1000}},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(seed);
    std::string bytes;
    for (int64_t len : c.lines) {
      for (int64_t i = 0; i < len; ++i) bytes += static_cast<char>('a' + rng() % 26);
      bytes += '\n';
    }
    bytes.pop_back();
    Write("text.asc", bytes);
    CompareScans("text.asc", static_cast<int64_t>(bytes.size()), seed++, 400);
  }
}

// The file's last bytes stand beyond the 2^31 - 1 bytes the viewer reads (a sparse file,
// no disk): a line that runs into that limit ends there in both readings.
TEST_F(ReadWindowTest, BulkScansStopAtTheReadLimitAsByteByByte) {
  const int64_t text = kReadLimit - 4 * kBlockSize;  // an LF before it ends the scans down
  Write("text.asc", "");
  fs::resize_file("text.asc", static_cast<uintmax_t>(text - 1));
  {
    std::ofstream out("text.asc", std::ios::binary | std::ios::app);
    out << "\nZeile\r\n" << std::string(kBlockSize + 10, 'x') << "\r\n" << std::string(300, 'y');
  }
  fs::resize_file("text.asc", static_cast<uintmax_t>(kReadLimit) + 5000);
  CompareScans("text.asc", kReadLimit + 5000 - text, 3, 200, text);
}

// Reads that fail: this process's own memory read as a file, in which the blocks that
// are not mapped cannot be read. A scan stops where the window could not be read, as
// reading byte by byte stops there, also when the window would reach into such a block.
TEST_F(ReadWindowTest, FailedReadsEndTheScansWhereReadingByteByByteEnds) {
  constexpr int kBlocks = 10;
  constexpr size_t kLength = size_t{kBlocks} * kBlockSize;
  uint8_t* base = nullptr;
  for (uintptr_t at = 0x10000000; at < 0x70000000 && !base; at += 0x1000000) {
    void* p = mmap(reinterpret_cast<void*>(at), kLength, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == reinterpret_cast<void*>(at))
      base = static_cast<uint8_t*>(p);
    else if (p != MAP_FAILED)
      munmap(p, kLength);
  }
  ASSERT_NE(base, nullptr) << "no room below 2 GiB for the memory read as a file";
  std::mt19937 rng(5);
  for (size_t i = 0; i < kLength; ++i) base[i] = static_cast<uint8_t>('a' + rng() % 26);
  // Short lines, and stretches without a line end up to the holes and across a block.
  for (size_t at : {size_t{100}, size_t{181}, size_t{1500}, size_t{kBlockSize + 7},
                    size_t{5 * kBlockSize + 3}, size_t{5 * kBlockSize + 900}})
    base[at] = '\n';
  // Holes: blocks 3 and 7, and the last.
  for (int hole : {3, 7, kBlocks - 1})
    ASSERT_EQ(munmap(base + size_t(hole) * kBlockSize, kBlockSize), 0);
  const auto start = static_cast<int64_t>(reinterpret_cast<uintptr_t>(base));
  ReadWindow fast, slow;
  for (ReadWindow* w : {&fast, &slow}) {
    w->file.fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(w->file.fd, 0);
    StartReading(*w);
  }
  CompareScans(fast, slow, static_cast<int64_t>(kLength), 9, 600, start);
  // A window that would reach into a hole is not read at all, as one read of the
  // kilobyte there fails as a whole.
  const int64_t beforeHole = start + 3 * kBlockSize;
  for (ReadWindow* w : {&fast, &slow}) StartReading(*w);
  EXPECT_EQ(FileByte(fast, beforeHole - kWindowSize), base[3 * kBlockSize - kWindowSize]);
  EXPECT_EQ(FileByte(slow, beforeHole - 10), -1);
  EXPECT_EQ(slow.bufferCount, 0);
  munmap(base, kLength);
}

// A long line costs a read per block, not per kilobyte; once seen whole, stepping back
// over it or down onto it again reads only where its first bytes and its end are.
TEST_F(ReadWindowTest, LongLineIsReadInBlocksAndOnlyOnce) {
  constexpr int64_t kLong = 40 * kBlockSize;
  Write("text.asc", "oben\r\n" + std::string(kLong, 'L') + "\r\nunten\r\n");
  ReadWindow w;
  Open(w, "text.asc");
  std::string text;
  int last = 0;
  ScanForward(w, 0, text, last);
  const int64_t longStart = 6;
  const int64_t lf = ScanForward(w, longStart, text, last);
  EXPECT_EQ(lf, longStart + kLong + 1);
  EXPECT_EQ(text, std::string(kLineLimit, 'L'));
  EXPECT_LE(w.blockReads, kLong / kBlockSize + 2);

  for (int round = 0; round < 3; ++round) {
    const int64_t before = w.blockReads;
    EXPECT_EQ(ScanBackward(w, lf - 1, text), longStart - 1) << round;
    EXPECT_EQ(text, std::string(kLineLimit, 'L'));
    EXPECT_EQ(ScanForward(w, longStart, text, last), lf) << round;
    EXPECT_EQ(text, std::string(kLineLimit, 'L'));
    EXPECT_LE(w.blockReads - before, 4) << "round " << round << ": read again";
  }
}

// What was read is read again once the file has changed between two steps, so the
// viewer shows the file as it is, as it does reading one kilobyte at a time; the window
// keeps what it held.
TEST_F(ReadWindowTest, ChangedFileIsReadAgain) {
  const std::string first = std::string(3 * kBlockSize, 'a') + "\n" + std::string(100, 'b');
  Write("text.asc", first);
  ReadWindow w;
  Open(w, "text.asc");
  std::string text;
  int last = 0;
  ASSERT_EQ(ScanForward(w, 0, text, last), 3 * kBlockSize);
  ASSERT_EQ(ScanBackward(w, 3 * kBlockSize - 1, text), -1);
  const std::string windowBefore(reinterpret_cast<const char*>(w.bytes),
                                 static_cast<size_t>(w.bufferCount));
  // Rewritten: the long line is now two, and the last one is longer.
  std::string second = first;
  second[static_cast<size_t>(kBlockSize * 2)] = '\n';
  second += "cc";
  Write("text.asc", second);
  CheckForChanges(w);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.bytes), static_cast<size_t>(w.bufferCount)),
            windowBefore);
  EXPECT_EQ(ScanForward(w, 0, text, last), 2 * kBlockSize) << "the long line read anew";
  EXPECT_EQ(ScanForward(w, 3 * kBlockSize + 1, text, last), static_cast<int64_t>(second.size()));
  EXPECT_EQ(text, std::string(100, 'b') + "cc");
  // Shortened: the reading ends where the file ends now.
  fs::resize_file("text.asc", 10);
  CheckForChanges(w);
  EXPECT_EQ(ScanForward(w, 5, text, last), 10);
  EXPECT_EQ(last, -1);
}

}  // namespace
}  // namespace viewer
