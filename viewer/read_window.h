// The viewer's read window: the 1024-byte window through which the viewer reads its file
// byte by byte, placed exactly as FileByte places it, with the file behind it read in
// large blocks. A line is collected by searching the blocks for its end in bulk, the
// window following as the byte-by-byte reading would have moved it, so a line of many
// megabytes costs one read per block instead of one per kilobyte and a call per byte.
// Where a long line runs without a line end is remembered, so stepping back over it,
// or down onto it again, does not read it again.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/files.h"

namespace viewer {

// Offsets are kept in 64 bits, but only the first 2^31 - 1 bytes of a file are read:
// the viewer's positions are 32-bit, and a larger file simply ends there.
constexpr int64_t kReadLimit = 2147483647;
// Of a longer line only its first 255 bytes count, for display and for the search.
constexpr size_t kLineLimit = 255;
constexpr int kWindowSize = 1024;
constexpr int kBlockSize = 64 * 1024;
constexpr int kBlockCount = 4;
constexpr int kRememberedStretches = 16;

// A stretch of the file as read: `count` bytes from `start` (a multiple of kBlockSize);
// fewer than kBlockSize where the file ends. An empty slot has start -1.
struct Block {
  int64_t start = -1;
  int count = 0;
  uint64_t used = 0;  // when last used: the block used least recently is read over
  std::unique_ptr<uint8_t[]> bytes;
};

// A stretch of a line, longer than a block, that a scan found to hold no LF: a scan
// from its start, or down from its end, goes over it without reading it.
struct Stretch {
  int64_t start = -1;
  int64_t end = -1;
};

// What the file was when its blocks were read: when any of it changes, what was read
// is read again.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t size = -1;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct ReadWindow {
  console::File file;
  // The window: bufferCount bytes of the file from bufferStart, at `bytes`, which points
  // into the block numbered windowBlock, or into `own` (windowBlock -1) where the window
  // spans two blocks or had to be kept when its block was read over.
  int64_t bufferStart = 0;
  int bufferCount = 0;
  const uint8_t* bytes = nullptr;
  int windowBlock = -1;
  uint8_t own[kWindowSize];

  std::array<Block, kBlockCount> blocks;
  uint64_t clock = 0;
  int64_t filePosition = -1;  // where the next read starts without a seek; -1 unknown
  std::array<Stretch, kRememberedStretches> stretches;
  int nextStretch = 0;  // the slot the next remembered stretch takes
  FileIdentity identity;

  // For the tests: how many blocks were read from the file.
  int64_t blockReads = 0;
};

// After the file is opened: the window empty at offset 0, nothing read yet.
void StartReading(ReadWindow& w);

// Between two steps of the user: if the file is no longer what was read (another size,
// another modification), forgets the blocks and the stretches, so that what is read from now
// on is the file as it is; the window keeps its bytes, as a window read earlier does.
void CheckForChanges(ReadWindow& w);

// The byte at `offset` as 0..255, or -1 where there is none (before the start, at or
// beyond the end, a failed read). Reading backwards the window is placed so that the
// wanted byte is its last, reading forwards its first.
int FileByte(ReadWindow& w, int64_t offset);

// As FileByte(p), FileByte(p + 1), ... until one gives -1 or 10: returns the offset at
// which that happened, with the first kLineLimit bytes read before it in `text` and the
// value read there (-1 or 10) in `last`. The window ends where that reading leaves it.
int64_t ScanForward(ReadWindow& w, int64_t p, std::string& text, int& last);

// As FileByte(p), FileByte(p - 1), ... until one gives -1 or 10: returns the offset at
// which that happened (-1 at the start of the file), with the first kLineLimit of the
// bytes read before it, in the file's order, in `text`. The window ends where that
// reading leaves it.
int64_t ScanBackward(ReadWindow& w, int64_t p, std::string& text);

}  // namespace viewer
