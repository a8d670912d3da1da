#include "viewer/read_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace viewer {

namespace {

// The window's bytes copied into its own buffer, so that it no longer depends on a block.
void KeepWindow(ReadWindow& w) {
  if (w.windowBlock < 0) return;
  std::memmove(w.own, w.bytes, static_cast<size_t>(w.bufferCount));
  w.bytes = w.own;
  w.windowBlock = -1;
}

void ForgetBlocks(ReadWindow& w) {
  KeepWindow(w);
  for (Block& b : w.blocks) b.start = -1;
  w.filePosition = -1;
  w.stretches = {};
}

// The index of the block that starts at `start` (a multiple of kBlockSize), read from the
// file if it is not there yet; -1 when the seek or the read fails.
int LoadBlock(ReadWindow& w, int64_t start) {
  int slot = 0;
  for (int i = 0; i < kBlockCount; ++i) {
    Block& b = w.blocks[static_cast<size_t>(i)];
    if (b.start == start) {
      b.used = ++w.clock;
      return i;
    }
    const Block& best = w.blocks[static_cast<size_t>(slot)];
    if (best.start >= 0 && (b.start < 0 || b.used < best.used)) slot = i;
  }
  if (slot == w.windowBlock) KeepWindow(w);
  Block& b = w.blocks[static_cast<size_t>(slot)];
  b.start = -1;
  if (!b.bytes) b.bytes.reset(new uint8_t[kBlockSize]);
  if (w.filePosition != start && console::Seek(w.file, start) != 0) {
    w.filePosition = -1;
    return -1;
  }
  int got = 0;
  ++w.blockReads;
  if (console::ReadBlock(w.file, b.bytes.get(), kBlockSize, &got) != 0) {
    w.filePosition = -1;
    return -1;
  }
  w.filePosition = start + got;
  b.start = start;
  b.count = got;
  b.used = ++w.clock;
  return slot;
}

// Appends up to `count` bytes of the file from `offset` to `text`, as read in the blocks,
// leaving the window as it is; stops where a read fails or the file ends.
void CopyBytes(ReadWindow& w, int64_t offset, int64_t count, std::string& text) {
  while (count > 0) {
    const int i = LoadBlock(w, offset / kBlockSize * kBlockSize);
    if (i < 0) return;
    const Block& b = w.blocks[static_cast<size_t>(i)];
    const int64_t n = std::min(count, b.start + b.count - offset);
    if (n <= 0) return;
    text.append(reinterpret_cast<const char*>(b.bytes.get()) + (offset - b.start),
                static_cast<size_t>(n));
    offset += n;
    count -= n;
  }
}

// Fills the window at bufferStart with up to kWindowSize bytes, as one read of the file
// would: what is there, or nothing when a read it needs fails.
void Refill(ReadWindow& w) {
  w.bufferCount = 0;
  w.bytes = w.own;
  w.windowBlock = -1;
  const int64_t start = w.bufferStart;
  const int64_t want = std::min<int64_t>(kWindowSize, kReadLimit - start);
  const int first = LoadBlock(w, start / kBlockSize * kBlockSize);
  if (first < 0) return;
  const Block& b = w.blocks[static_cast<size_t>(first)];
  const int64_t inBlock = b.start + b.count - start;
  if (inBlock <= 0) return;
  if (inBlock >= want || b.count < kBlockSize) {
    w.bufferCount = static_cast<int>(std::min(want, inBlock));
    w.bytes = b.bytes.get() + (start - b.start);
    w.windowBlock = first;
    return;
  }
  // The window reaches into the next block: both parts are copied into its own buffer.
  // A read that fails partway fails as a whole.
  std::memcpy(w.own, b.bytes.get() + (start - b.start), static_cast<size_t>(inBlock));
  const int second = LoadBlock(w, b.start + kBlockSize);
  if (second < 0) return;
  const Block& n = w.blocks[static_cast<size_t>(second)];
  const int64_t more = std::min<int64_t>(want - inBlock, n.count);
  std::memcpy(w.own + inBlock, n.bytes.get(), static_cast<size_t>(more));
  w.bufferCount = static_cast<int>(inBlock + more);
}

bool InWindow(const ReadWindow& w, int64_t offset) {
  return offset >= w.bufferStart && offset < w.bufferStart + w.bufferCount;
}

// The bytes in memory from `offset` (which the window holds) on: the rest of the
// window's block, or of the window where it has its own buffer. The block counts as just
// used, so that placing the window further on (at most two reads) keeps it.
std::span<const uint8_t> Ahead(ReadWindow& w, int64_t offset) {
  if (w.windowBlock >= 0) {
    Block& b = w.blocks[static_cast<size_t>(w.windowBlock)];
    b.used = ++w.clock;
    const int64_t end = std::min<int64_t>(b.start + b.count, kReadLimit);
    return {b.bytes.get() + (offset - b.start), static_cast<size_t>(end - offset)};
  }
  return {w.bytes + (offset - w.bufferStart),
          static_cast<size_t>(w.bufferStart + w.bufferCount - offset)};
}

// The bytes in memory up to and including `offset` (which the window holds): from the
// start of the window's block, or of the window where it has its own buffer. The block
// counts as just used, as with Ahead.
std::span<const uint8_t> Behind(ReadWindow& w, int64_t offset) {
  if (w.windowBlock >= 0) {
    Block& b = w.blocks[static_cast<size_t>(w.windowBlock)];
    b.used = ++w.clock;
    return {b.bytes.get(), static_cast<size_t>(offset - b.start + 1)};
  }
  return {w.own, static_cast<size_t>(offset - w.bufferStart + 1)};
}

// Reading forwards byte by byte moves the window on by its length each time it runs out:
// places it where that reading leaves it once it has read `last`, every byte up to
// `last` being there. False when the window could not be read there; it then stands,
// empty or short, where that reading would have stopped.
bool FollowForward(ReadWindow& w, int64_t last) {
  const int64_t end = w.bufferStart + w.bufferCount;
  if (last < end) return true;
  w.bufferStart = end + (last - end) / kWindowSize * kWindowSize;
  Refill(w);
  return InWindow(w, last);
}

// The same reading backwards: the window moves down by its length each time, and stops
// at the start of the file. False when it could not be read there; *stop is then the
// offset whose reading failed.
bool FollowBackward(ReadWindow& w, int64_t last, int64_t* stop) {
  if (last >= w.bufferStart) return true;
  const int64_t steps = (w.bufferStart - last + kWindowSize - 1) / kWindowSize;
  const int64_t above = w.bufferStart - (steps - 1) * kWindowSize;  // the window before it
  w.bufferStart = std::max<int64_t>(0, w.bufferStart - steps * kWindowSize);
  Refill(w);
  if (InWindow(w, last)) return true;
  *stop = above - 1;
  return false;
}

const Stretch* StretchFrom(const ReadWindow& w, int64_t start) {
  for (const Stretch& l : w.stretches)
    if (l.start == start && l.end >= 0) return &l;
  return nullptr;
}

const Stretch* StretchTo(const ReadWindow& w, int64_t end) {
  for (const Stretch& l : w.stretches)
    if (l.end == end && l.start >= 0) return &l;
  return nullptr;
}

// Remembers a stretch longer than a block found to hold no LF, so that the next scan
// over it need not read it.
void Remember(ReadWindow& w, int64_t start, int64_t end) {
  if (end - start < kBlockSize || StretchFrom(w, start) || StretchTo(w, end)) return;
  w.stretches[static_cast<size_t>(w.nextStretch)] = {start, end};
  w.nextStretch = (w.nextStretch + 1) % kRememberedStretches;
}

FileIdentity IdentityOf(const console::File& file) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return {};
  FileIdentity id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = static_cast<int64_t>(st.st_size);
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

}  // namespace

void StartReading(ReadWindow& w) {
  w.bufferStart = 0;
  w.bufferCount = 0;
  w.bytes = w.own;
  w.windowBlock = -1;
  ForgetBlocks(w);
  w.identity = IdentityOf(w.file);
}

void CheckForChanges(ReadWindow& w) {
  const FileIdentity now = IdentityOf(w.file);
  if (now == w.identity && now.size >= 0) return;
  ForgetBlocks(w);
  w.identity = now;
}

int FileByte(ReadWindow& w, int64_t offset) {
  if (offset < 0 || offset >= kReadLimit) return -1;
  if (offset < w.bufferStart) {
    w.bufferStart = std::max<int64_t>(0, offset - (kWindowSize - 1));
    Refill(w);
  } else if (offset >= w.bufferStart + w.bufferCount) {
    w.bufferStart = offset;
    Refill(w);
  }
  if (InWindow(w, offset)) return w.bytes[offset - w.bufferStart];
  return -1;
}

int64_t ScanForward(ReadWindow& w, int64_t p, std::string& text, int& last) {
  const int64_t start = p;
  text.clear();
  const Stretch* known = StretchFrom(w, start);
  for (;;) {
    if (FileByte(w, p) == -1) {
      last = -1;
      if (!known) Remember(w, start, p);
      return p;
    }
    // Searched in bulk as far as memory goes; over a line seen whole already, once its
    // first bytes are collected, not even read.
    int64_t stop;
    bool found = false;
    std::span<const uint8_t> ahead;
    if (known && p >= start + static_cast<int64_t>(kLineLimit) && p < known->end) {
      stop = known->end;
    } else {
      ahead = Ahead(w, p);
      const void* lf = std::memchr(ahead.data(), '\n', ahead.size());
      found = lf != nullptr;
      stop = p + (found ? static_cast<const uint8_t*>(lf) - ahead.data()
                        : static_cast<int64_t>(ahead.size()));
    }
    const bool followed = FollowForward(w, found ? stop : stop - 1);
    // Where the window could not be read the reading stops at its start, or goes on
    // from there with what it holds.
    if (!followed) stop = w.bufferStart;
    if (text.size() < kLineLimit && !ahead.empty()) {
      const size_t take = std::min<size_t>(kLineLimit - text.size(), static_cast<size_t>(stop - p));
      text.append(reinterpret_cast<const char*>(ahead.data()), take);
    }
    if (!followed && w.bufferCount == 0) {
      last = -1;
      return stop;
    }
    if (followed && found) {
      last = '\n';
      if (!known) Remember(w, start, stop);
      return stop;
    }
    p = stop;
  }
}

int64_t ScanBackward(ReadWindow& w, int64_t p, std::string& text) {
  const int64_t end = p + 1;  // where the line being collected ends
  text.clear();
  const Stretch* known = StretchTo(w, end);
  for (;;) {
    if (FileByte(w, p) == -1) {
      if (p == -1 && !known) Remember(w, 0, end);
      return p;
    }
    // Searched in bulk as far as memory goes; over a line seen whole already, not even
    // read, down to its first bytes.
    int64_t lowest;  // the lowest offset this part reads: an LF, or the next byte is below
    bool found = false;
    std::span<const uint8_t> behind;
    if (known && p >= known->start + static_cast<int64_t>(kLineLimit)) {
      lowest = known->start + static_cast<int64_t>(kLineLimit);
    } else {
      behind = Behind(w, p);
      const void* lf = memrchr(behind.data(), '\n', behind.size());
      found = lf != nullptr;
      lowest = p + 1 - static_cast<int64_t>(behind.size()) +
               (found ? static_cast<const uint8_t*>(lf) - behind.data() : 0);
    }
    int64_t failedAt = 0;
    const bool followed = FollowBackward(w, lowest, &failedAt);
    // The bytes this part collected, from `from` to p; they come before those so far.
    const int64_t from = !followed ? failedAt + 1 : found ? lowest + 1 : lowest;
    if (behind.empty()) {
      // Over a known line: its first bytes are still to come, unless the reading stopped.
      text.clear();
      if (!followed) CopyBytes(w, from, std::min<int64_t>(p + 1 - from, kLineLimit), text);
    } else {
      const size_t skip = static_cast<size_t>(from - (p + 1 - static_cast<int64_t>(behind.size())));
      const size_t size = static_cast<size_t>(p + 1 - from);
      const auto* part = reinterpret_cast<const char*>(behind.data()) + skip;
      if (size >= kLineLimit) {
        text.assign(part, kLineLimit);
      } else {
        text.insert(0, part, size);
        if (text.size() > kLineLimit) text.resize(kLineLimit);
      }
    }
    if (!followed) return failedAt;
    if (found) {
      if (!known) Remember(w, lowest + 1, end);
      return lowest;
    }
    p = lowest - 1;
  }
}

}  // namespace viewer
