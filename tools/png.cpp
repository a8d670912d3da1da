/*
 * Writes and reads 8-bit RGB and palette PNG images, and carries the checksums and compression
 * they need, with gzip unpacking alongside. On the way out, checked samples become rows with a
 * leading filter byte, go through Deflate inside a zlib wrapper, and end up in chunks that each
 * carry a CRC. DecodePng goes the other way: it walks the chunks, joins the image data, inflates
 * it and expands it to RGB. Inflate serves both the zlib and the gzip reader, and both compare a
 * checksum of the output before reporting success. The base and extra-bit tables are shared by
 * compressor and decompressor, so a change to them affects both directions.
 */
#include "tools/png.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tools {

namespace {

// ---- Checksums ------------------------------------------------------------------------

std::array<uint32_t, 256> MakeCrcTable() {
  // Each entry is the CRC effect of one byte value, worked out bit by bit from the low end. For n
  // = 128, seven shifts bring c to 1, and the eighth step gives 0 ^ 0xEDB88320, so table[128] is
  // 0xEDB88320.
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// ---- Deflate's code tables: the base and the extra bits of each length and distance code ---

constexpr int kLengthCodes = 29;
// Entry i belongs to symbol 257 + i. The last entry gives length 258 a code of its own with no
// extra bits, and CodeFor picks it because it takes the last base that fits.
constexpr uint16_t kLengthBase[kLengthCodes] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceCodes = 30;
constexpr uint16_t kDistanceBase[kDistanceCodes] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[kDistanceCodes] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
// Symbols 286 and 287 count towards the shape of the fixed code, although InflateCodes rejects
// them when they turn up in data.
constexpr int kFixedLiteralCodes = 288;
constexpr int kMaxCodeBits = 15;

// The index of the last base not above value.
template <size_t N>
int CodeFor(const uint16_t (&base)[N], int value) {
  // The bases must ascend and value must be at least base[0]; a smaller value would still give 0,
  // and the caller's subtraction would go negative. For length 20 the scan stops at index 12,
  // since base[12] is 19 and base[13] is 23.
  int i = 0;
  while (i + 1 < static_cast<int>(N) && base[i + 1] <= value) ++i;
  return i;
}

// ---- Writing ----------------------------------------------------------------------------

// Deflate packs bits from the least significant end of each byte; Huffman codes go in from
// their most significant bit, so they are reversed on the way in.
struct BitWriter {
  std::string out;
  // Bits not yet written, lowest first. Between calls count is below 8, so a value of up to 24
  // bits still fits beside them in 32 bits.
  uint32_t pending = 0;
  int count = 0;

  // value must have no bits set at or above position n, because it is not masked and stray bits
  // would be ORed into whatever is written next.
  void Bits(uint32_t value, int n) {
    pending |= value << count;
    count += n;
    while (count >= 8) {
      out += static_cast<char>(pending & 0xFF);
      pending >>= 8;
      count -= 8;
    }
  }
  void Code(uint32_t code, int n) {
    // Bit i of the code moves to position n - 1 - i. The 5-bit code 00001, for example, is handed
    // to Bits as 10000, so that its top bit comes first in the stream.
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((code >> i) & 1) << (n - 1 - i);
    Bits(reversed, n);
  }
  void Flush() {
    // A partly filled last byte is padded with zero bits. Without this call up to 7 final bits
    // would be missing from out.
    if (count > 0) out += static_cast<char>(pending & 0xFF);
    pending = 0;
    count = 0;
  }
};

// The fixed literal/length code: 8 bits for 0..143, 9 for 144..255, 7 for 256..279, 8 for the rest.
void FixedSymbol(BitWriter& w, int symbol) {
  // The ranges continue one canonical code, so no code is the prefix of another: the 24 codes of 7
  // bits end at 23, and 24 * 2 = 0x30 starts the 8-bit ones; those end at 0xC7, and 0xC8 * 2 =
  // 0x190 starts the 9-bit ones.
  if (symbol < 144) {
    w.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    w.Code(0x190 + (symbol - 144), 9);
  } else if (symbol < 280) {
    w.Code(symbol - 256, 7);
  } else {
    w.Code(0xC0 + (symbol - 280), 8);
  }
}

// Writes length code, length extra bits, distance code and distance extra bits, the order
// InflateCodes reads them in. Length 20 at distance 100 becomes symbol 269 with 20 - 19 = 1 in 2
// bits, then distance code 13 with 100 - 97 = 3 in 5 bits. The length must be 3 to 258 and the
// distance 1 to 32768.
void Match(BitWriter& w, int length, int distance) {
  const int lc = CodeFor(kLengthBase, length);
  FixedSymbol(w, kFirstLengthSymbol + lc);
  w.Bits(length - kLengthBase[lc], kLengthExtra[lc]);
  const int dc = CodeFor(kDistanceBase, distance);
  w.Code(dc, 5);
  w.Bits(distance - kDistanceBase[dc], kDistanceExtra[dc]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
// How many earlier places with the same three bytes are tried: enough for screen rows,
// which repeat at a fixed distance, and it keeps the worst case linear.
constexpr int kMaxChain = 64;

// Most significant byte first, as PNG chunk fields and the zlib checksum need it.
void PutU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>((v >> 16) & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// The caller must make sure that at + 4 bytes exist. Each char goes through uint8_t first, since a
// signed char above 0x7F would otherwise spread its sign over the higher bytes.
uint32_t GetU32(std::string_view s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

// Least significant byte first, as in the gzip trailer; the same bounds rule holds as for GetU32.
uint32_t GetU32Le(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// ---- Reading ----------------------------------------------------------------------------

struct BitReader {
  std::string_view data;
  // The next byte not yet taken from data. Bits loads a byte only when it needs one, so fewer than
  // 8 bits are left over after a read and pos is already the next whole byte. InflateStored and
  // Inflate rely on this.
  size_t pos = 0;
  uint32_t pending = 0;
  int count = 0;
  // Once set it stays set. A failed read returns 0, which is also a valid value, so callers have
  // to look at this flag before they trust a result.
  bool failed = false;

  int Bits(int n) {
    uint32_t value = pending;
    while (count < n) {
      if (pos >= data.size()) {
        failed = true;
        return 0;
      }
      value |= static_cast<uint32_t>(static_cast<uint8_t>(data[pos++])) << count;
      count += 8;
    }
    pending = n < 32 ? value >> n : 0;
    count -= n;
    return static_cast<int>(value & ((1u << n) - 1));
  }
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Huffman {
  // counts[0] holds the number of symbols without a code; decoding starts at length 1 and does not
  // look at it.
  int counts[kMaxCodeBits + 1] = {};
  std::vector<int> symbols;
};

// False for lengths that give more codes than the bits allow.
bool BuildHuffman(const int* lengths, int n, Huffman* h) {
  *h = Huffman();
  // Each length must lie in 0 to kMaxCodeBits, as it is used as an index unchecked. The callers
  // pass fixed values, 3-bit values or symbols below 16.
  for (int s = 0; s < n; ++s) ++h->counts[lengths[s]];
  // left is the number of codes still free at the current length; each further bit doubles it.
  // Lengths 1, 1, 1 give 2 - 3 = -1 and are refused. A positive rest is accepted, which the fixed
  // distance code needs, with 30 of its 32 codes in use.
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left = left * 2 - h->counts[len];
    if (left < 0) return false;
  }
  // offsets[len] is where the symbols of that length start. Filling in symbol order keeps equal
  // lengths sorted by symbol, as a canonical code demands. Lengths 2, 1, 3, 3 give the symbols 1,
  // 0, 2, 3.
  int offsets[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; ++len) offsets[len + 1] = offsets[len] + h->counts[len];
  h->symbols.assign(n, 0);
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) h->symbols[offsets[lengths[s]]++] = s;
  }
  return true;
}

// The next symbol, or -1 for a code the table does not have or data that ended.
int DecodeSymbol(BitReader& r, const Huffman& h) {
  // first is the lowest code of the current length and index the place of its symbol. With symbols
  // 1, 0, 2, 3 of lengths 1, 2, 3, 3, the bits 110 go as follows: code 1 is past the one code at
  // length 1, code 3 is past the one at length 2 (first = 2), and at length 3 code 6 equals first
  // = 6 with index 2, which gives symbol 2.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code |= r.Bits(1);
    if (r.failed) return -1;
    const int count = h.counts[len];
    if (code - count < first) return h.symbols[index + (code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

bool InflateCodes(BitReader& r, const Huffman& lengths, const Huffman& distances,
                  std::string* out) {
  for (;;) {
    const int symbol = DecodeSymbol(r, lengths);
    if (symbol < 0) return false;
    if (symbol < kEndOfBlock) {
      *out += static_cast<char>(symbol);
      continue;
    }
    if (symbol == kEndOfBlock) return true;
    const int lc = symbol - kFirstLengthSymbol;
    // With the fixed code, symbols 286 and 287 can be decoded but have no entry in the length
    // tables.
    if (lc >= kLengthCodes) return false;
    const int length = kLengthBase[lc] + r.Bits(kLengthExtra[lc]);
    const int dc = DecodeSymbol(r, distances);
    if (dc < 0 || dc >= kDistanceCodes) return false;
    const size_t distance = kDistanceBase[dc] + static_cast<size_t>(r.Bits(kDistanceExtra[dc]));
    // The distance may reach back into earlier blocks, since out holds everything unpacked so far,
    // but not before its start.
    if (r.failed || distance > out->size()) return false;
    // The copy has to go byte by byte, because the source may overlap what is being written:
    // distance 1 and length 5 repeat the last byte five times. The index moves on by itself as out
    // grows.
    for (int i = 0; i < length; ++i) *out += (*out)[out->size() - distance];
  }
}

bool InflateStored(BitReader& r, std::string* out) {
  r.pending = 0;  // the rest of the current byte is padding
  r.count = 0;
  // pos never passes the end of data, so this subtraction cannot wrap round; comparing the
  // remainder also avoids an overflow in a sum.
  if (r.data.size() - r.pos < 4) return false;
  const auto byte = [&](size_t i) {
    return static_cast<unsigned>(static_cast<uint8_t>(r.data[i]));
  };
  const unsigned length = byte(r.pos) | (byte(r.pos + 1) << 8);
  const unsigned complement = byte(r.pos + 2) | (byte(r.pos + 3) << 8);
  r.pos += 4;
  // The second field must be the bitwise inverse of the first: length 5 comes with 0xFFFA.
  if (length != (~complement & 0xFFFF) || r.data.size() - r.pos < length) return false;
  out->append(r.data.substr(r.pos, length));
  r.pos += length;
  return true;
}

bool FixedTables(Huffman* lengths, Huffman* distances) {
  int l[kFixedLiteralCodes];
  for (int s = 0; s < kFixedLiteralCodes; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  int d[kDistanceCodes];
  for (int& x : d) x = 5;
  return BuildHuffman(l, kFixedLiteralCodes, lengths) && BuildHuffman(d, kDistanceCodes, distances);
}

bool DynamicTables(BitReader& r, Huffman* lengths, Huffman* distances) {
  // The 3-bit lengths arrive in this order, so a sender can leave out a tail of zeros. Entries
  // beyond ncode stay 0, meaning that the symbol has no code.
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int nlen = r.Bits(5) + 257;
  const int ndist = r.Bits(5) + 1;
  const int ncode = r.Bits(4) + 4;
  // These limits also keep nlen + ndist within the array all below.
  if (r.failed || nlen > 286 || ndist > kDistanceCodes) return false;
  int codeLengths[19] = {};
  for (int i = 0; i < ncode; ++i) codeLengths[kOrder[i]] = r.Bits(3);
  Huffman lengthCode;
  if (r.failed || !BuildHuffman(codeLengths, 19, &lengthCode)) return false;
  // Both sets of lengths are read as one run, as a repeat may start among the literal lengths and
  // end among the distance lengths. They are split only at the end, at nlen.
  int all[286 + kDistanceCodes] = {};
  for (int i = 0; i < nlen + ndist;) {
    const int symbol = DecodeSymbol(r, lengthCode);
    if (symbol < 0) return false;
    if (symbol < 16) {
      all[i++] = symbol;
      continue;
    }
    int repeat = 0, value = 0;
    if (symbol == 16) {
      // Symbol 16 repeats the previous length, so it cannot come first.
      if (i == 0) return false;
      value = all[i - 1];
      repeat = 3 + r.Bits(2);
    } else if (symbol == 17) {
      repeat = 3 + r.Bits(3);
    } else {
      repeat = 11 + r.Bits(7);
    }
    // A repeat must end within the announced total; this check also keeps the writes inside all.
    if (r.failed || i + repeat > nlen + ndist) return false;
    while (repeat-- > 0) all[i++] = value;
  }
  if (all[kEndOfBlock] == 0) return false;  // a block must be able to end
  return BuildHuffman(all, nlen, lengths) && BuildHuffman(all + nlen, ndist, distances);
}

// ---- PNG chunks -------------------------------------------------------------------------

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourPalette = 3;
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kFilterNone = 0;

void Chunk(std::string& png, std::string_view type, std::string_view data) {
  // The length counts only the data, while the CRC covers type and data together. An empty chunk
  // therefore still takes 12 bytes.
  PutU32(png, static_cast<uint32_t>(data.size()));
  std::string body(type);
  body += data;
  png += body;
  PutU32(png, Crc32(body));
}

std::string Png(int width, int height, uint8_t colourType, std::span<const uint8_t> palette,
                std::span<const uint8_t> samples) {
  // Callers must already have checked the size, the sample count and the palette, as the rows are
  // copied without any test here.
  const size_t rowBytes = static_cast<size_t>(width) * (colourType == kColourRgb ? 3 : 1);
  std::string raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Each row starts with its filter type, so raw holds rowBytes + 1 bytes per row: 14 bytes for
    // a 2 by 2 RGB picture. DecodePng checks for exactly this total.
    raw += static_cast<char>(kFilterNone);
    raw.append(reinterpret_cast<const char*>(samples.data()) + y * rowBytes, rowBytes);
  }
  std::string header;
  PutU32(header, static_cast<uint32_t>(width));
  PutU32(header, static_cast<uint32_t>(height));
  header += static_cast<char>(kBitDepth);
  header += static_cast<char>(colourType);
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string png(kPngSignature);
  Chunk(png, "IHDR", header);
  if (colourType == kColourPalette)
    Chunk(png, "PLTE",
          std::string_view(reinterpret_cast<const char*>(palette.data()), palette.size()));
  // The palette has to come before the image data that refers to it, and IEND has to be last.
  Chunk(png, "IDAT", ZlibCompress(raw));
  Chunk(png, "IEND", {});
  return png;
}

void CheckSize(int width, int height) {
  // Sides from 1 to 16777216 pass. With a 64-bit size_t the products of width, height and 3 in the
  // callers then cannot overflow.
  if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24))
    throw std::invalid_argument("PNG: width and height must be positive");
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  // Built on the first call and kept; the language makes the initialisation of a local static
  // thread-safe.
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  // Starting from all ones makes leading zero bytes count. For empty input the two inversions
  // cancel and the result is 0.
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(std::string_view bytes) {
  constexpr uint32_t kMod = 65521;
  uint32_t a = 1, b = 0;
  for (char c : bytes) {
    // Reducing after every byte keeps both sums below 65521, so each fits its 16-bit half. The
    // single byte 97 gives a = 98 and b = 98, hence 0x00620062; empty input gives 1.
    a = (a + static_cast<uint8_t>(c)) % kMod;
    b = (b + a) % kMod;
  }
  return (b << 16) | a;
}

std::string Deflate(std::string_view bytes) {
  BitWriter w;
  // Everything goes into one block. Empty input is just these 3 bits and the 7-bit end symbol,
  // padded to the two bytes 03 00.
  w.Bits(1, 1);  // the final block
  w.Bits(1, 2);  // with the fixed codes
  const int n = static_cast<int>(bytes.size());
  const auto at = [&](int i) { return static_cast<uint8_t>(bytes[i]); };
  const auto hash = [&](int i) {
    // Reads three bytes, so i + 2 must be below n; both users test that first. Different triples
    // may share a hash, which costs time but does no harm, since the search compares the bytes
    // themselves.
    return ((at(i) << 10) ^ (at(i + 1) << 5) ^ at(i + 2)) & ((1 << kHashBits) - 1);
  };
  std::vector<int> head(1 << kHashBits, -1);
  std::vector<int> previous(kWindow, -1);
  // Positions are entered once the search from them is done, so a chain holds only earlier
  // places, newest first; an entry of previous[] is overwritten only kWindow places later,
  // past the farthest distance a match may have.
  const auto enter = [&](int i) {
    if (i + kMinMatch > n) return;
    const int h = hash(i);
    previous[i % kWindow] = head[h];
    head[h] = i;
  };
  int i = 0;
  while (i < n) {
    int bestLength = 0, bestDistance = 0;
    if (i + kMinMatch <= n) {
      // A match may run on into the bytes it is describing, but not past the input. In "aaaaaa"
      // the search at position 1 finds place 0 with length 5 and distance 1.
      const int limit = std::min(kMaxMatch, n - i);
      int chain = kMaxChain;
      for (int c = head[hash(i)]; c >= 0 && i - c <= kWindow && chain-- > 0;
           c = previous[c % kWindow]) {
        int length = 0;
        while (length < limit && bytes[c + length] == bytes[i + length]) ++length;
        // Strictly longer, so of equally long matches the nearest one wins, and a smaller distance
        // never needs more extra bits.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = i - c;
          if (length == limit) break;
        }
      }
    }
    // A shared hash can yield matches of 0 to 2 bytes, for which there is no length code; those
    // positions go out as literals.
    if (bestLength >= kMinMatch) {
      Match(w, bestLength, bestDistance);
      // Places inside the match are entered too, so that later matches can start there.
      for (int k = 0; k < bestLength; ++k) enter(i + k);
      i += bestLength;
    } else {
      FixedSymbol(w, at(i));
      enter(i);
      ++i;
    }
  }
  FixedSymbol(w, kEndOfBlock);
  w.Flush();
  return w.out;
}

bool Inflate(std::string_view data, size_t* pos, std::string* out) {
  // Reading starts at *pos, which is moved past the compressed data only on success. On failure it
  // keeps its value, while out may hold part of the output.
  BitReader r{data, *pos};
  out->clear();
  for (bool last = false; !last;) {
    last = r.Bits(1) == 1;
    const int type = r.Bits(2);
    if (r.failed) return false;
    Huffman lengths, distances;
    // Stays false for block type 3, which is thereby refused.
    bool ok = false;
    if (type == 0) {
      ok = InflateStored(r, out);
    } else if (type == 1) {
      ok = FixedTables(&lengths, &distances) && InflateCodes(r, lengths, distances, out);
    } else if (type == 2) {
      ok = DynamicTables(r, &lengths, &distances) && InflateCodes(r, lengths, distances, out);
    }
    if (!ok || r.failed) return false;
  }
  *pos = r.pos;
  return true;
}

std::string ZlibCompress(std::string_view bytes) {
  // Deflate with a 32 KiB window; the check bits make the header a multiple of 31.
  std::string out("\x78\x01", 2);
  out += Deflate(bytes);
  PutU32(out, Adler32(bytes));
  return out;
}

bool ZlibDecompress(std::string_view stream, std::string* out) {
  if (stream.size() < 6) return false;
  const unsigned cmf = static_cast<uint8_t>(stream[0]);
  const unsigned flg = static_cast<uint8_t>(stream[1]);
  constexpr unsigned kDeflate = 8, kPresetDictionary = 0x20;
  // The first two bytes, read as a big-endian number, must be divisible by 31: 0x78 0x01 is 30721
  // = 31 * 991. The low four bits name the method and the high four the window size, where 7 means
  // 32 KiB.
  if ((cmf & 0x0F) != kDeflate || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 ||
      (flg & kPresetDictionary))
    return false;
  size_t pos = 2;
  if (!Inflate(stream, &pos, out)) return false;
  // Exactly the four checksum bytes must remain, so anything after them makes the stream invalid.
  return stream.size() - pos == 4 && GetU32(stream, pos) == Adler32(*out);
}

bool Gunzip(std::string_view file, std::string* out) {
  constexpr unsigned kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
  // 18 bytes are the 10-byte fixed header and the 8-byte trailer, the least that can be there.
  if (file.size() < 18 || static_cast<uint8_t>(file[0]) != 0x1F ||
      static_cast<uint8_t>(file[1]) != 0x8B || file[2] != 8)
    return false;
  const unsigned flags = static_cast<uint8_t>(file[3]);
  if (flags & 0xE0) return false;  // reserved bits
  size_t pos = 10;
  if (flags & kExtra) {
    if (file.size() - pos < 2) return false;
    // The extra field gives its own length, little-endian, and may carry pos past the end. The
    // find below then yields npos, and the test before Inflate catches the other cases.
    pos += 2 + (static_cast<uint8_t>(file[pos]) | (static_cast<uint8_t>(file[pos + 1]) << 8));
  }
  // The optional fields have no index, so they must be skipped in the order they are stored: extra
  // field, name, comment, header CRC.
  for (unsigned text : {kName, kComment}) {
    if (!(flags & text)) continue;
    const size_t end = file.find('\0', pos);
    if (end == std::string_view::npos) return false;
    pos = end + 1;
  }
  if (flags & kHeaderCrc) pos += 2;
  if (pos >= file.size() || !Inflate(file, &pos, out)) return false;
  // The trailer holds the CRC and then the size modulo 2^32, hence the cast. Unlike
  // ZlibDecompress, this accepts bytes after the trailer and leaves them unread.
  return file.size() - pos >= 8 && GetU32Le(file, pos) == Crc32(*out) &&
         GetU32Le(file, pos + 4) == static_cast<uint32_t>(out->size());
}

std::string PngRgb(int width, int height, std::span<const uint8_t> rgb) {
  CheckSize(width, height);
  if (rgb.size() != static_cast<size_t>(width) * height * 3)
    throw std::invalid_argument("PNG: RGB samples do not fit the size");
  return Png(width, height, kColourRgb, {}, rgb);
}

std::string PngPalette(int width, int height, std::span<const uint8_t> palette,
                       std::span<const uint8_t> indices) {
  CheckSize(width, height);
  if (palette.empty() || palette.size() > 3 * 256 || palette.size() % 3 != 0)
    throw std::invalid_argument("PNG: a palette has 1 to 256 colours of 3 bytes");
  if (indices.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("PNG: indices do not fit the size");
  for (uint8_t i : indices) {
    // Checked here because DecodePng refuses a pixel past the palette; with 3 colours, index 3 is
    // the first to be rejected.
    if (i >= palette.size() / 3) throw std::invalid_argument("PNG: index past the palette");
  }
  return Png(width, height, kColourPalette, palette, indices);
}

// On false, error holds the reason and png may already be partly overwritten, so its contents
// count only after true.
bool DecodePng(std::string_view file, DecodedPng* png, std::string* error) {
  const auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (!file.starts_with(kPngSignature)) return fail("no PNG signature");
  size_t pos = kPngSignature.size();
  std::string palette, idat;
  bool header = false, end = false;
  while (!end) {
    // 12 bytes are length, type and CRC. Testing them first keeps the next subtraction from
    // wrapping, and comparing the rest with length avoids adding up an unchecked length.
    if (file.size() - pos < 12) return fail("a chunk runs past the end of the file");
    const uint32_t length = GetU32(file, pos);
    if (file.size() - pos - 12 < length) return fail("a chunk runs past the end of the file");
    const std::string_view body = file.substr(pos + 4, 4 + length);
    const std::string_view type = body.substr(0, 4);
    const std::string_view data = body.substr(4);
    if (GetU32(file, pos + 8 + length) != Crc32(body))
      return fail("chunk " + std::string(type) + ": wrong CRC");
    pos += 12 + length;
    if (!header && type != "IHDR") return fail("the first chunk is not IHDR");
    if (type == "IHDR") {
      if (header || length != 13) return fail("a wrong IHDR");
      header = true;
      png->width = static_cast<int>(GetU32(data, 0));
      png->height = static_cast<int>(GetU32(data, 4));
      png->colourType = static_cast<uint8_t>(data[9]);
      // A stored value of 2^31 or more turns negative in the cast, so this test refuses it as
      // well.
      if (png->width <= 0 || png->height <= 0) return fail("width or height 0");
      if (static_cast<uint8_t>(data[8]) != kBitDepth) return fail("bit depth is not 8");
      if (png->colourType != kColourRgb && png->colourType != kColourPalette)
        return fail("colour type " + std::to_string(png->colourType));
      if (data[10] != 0 || data[11] != 0 || data[12] != 0)
        return fail("unknown compression, filter method or interlace");
    } else if (type == "PLTE") {
      palette = data;
    } else if (type == "IDAT") {
      // The image data is one zlib stream that may be cut at any place into several chunks, so it
      // is joined before unpacking.
      idat += data;
    } else if (type == "IEND") {
      // A lower-case first letter marks a chunk that a reader may ignore; those are passed over
      // once their CRC has matched.
      end = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      return fail("unknown critical chunk " + std::string(type));
    }
  }
  if (pos != file.size()) return fail("bytes after IEND");
  if (png->colourType == kColourPalette && (palette.empty() || palette.size() % 3 != 0))
    return fail("a palette picture without a proper PLTE");
  std::string raw;
  if (!ZlibDecompress(idat, &raw)) return fail("the image data is no valid zlib stream");
  const size_t channels = png->colourType == kColourRgb ? 3 : 1;
  const size_t rowBytes = png->width * channels;
  // Rows can be cut out below without further bounds checks because the total is exact.
  if (raw.size() != (rowBytes + 1) * png->height)
    return fail("image data of " + std::to_string(raw.size()) + " bytes, want " +
                std::to_string((rowBytes + 1) * png->height));
  png->rgb.clear();
  png->rgb.reserve(static_cast<size_t>(png->width) * png->height * 3);
  for (int y = 0; y < png->height; ++y) {
    const std::string_view row = std::string_view(raw).substr(y * (rowBytes + 1), rowBytes + 1);
    if (row[0] != kFilterNone)
      return fail("row " + std::to_string(y) + ": filter type " +
                  std::to_string(static_cast<uint8_t>(row[0])));
    for (size_t x = 0; x < static_cast<size_t>(png->width); ++x) {
      if (channels == 3) {
        for (int c = 0; c < 3; ++c) png->rgb.push_back(static_cast<uint8_t>(row[1 + x * 3 + c]));
        continue;
      }
      const size_t index = static_cast<uint8_t>(row[1 + x]);
      // The palette size is a multiple of 3, so if the first byte of a colour is inside, the other
      // two are as well.
      if (index * 3 >= palette.size()) return fail("a pixel past the palette");
      for (int c = 0; c < 3; ++c) png->rgb.push_back(static_cast<uint8_t>(palette[index * 3 + c]));
    }
  }
  return true;
}

}  // namespace tools
