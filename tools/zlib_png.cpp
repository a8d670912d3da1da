#include "tools/zlib_png.h"

#include <png.h>
#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace tools {

namespace {

// Owns a zlib inflater from its start, so that an exception while its output grows still
// frees it.
struct Inflater {
  z_stream stream{};
  bool started = false;
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
};

// Owns the libpng state a png_image holds until png_image_finish_read frees it.
struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

}  // namespace

bool Gunzip(std::string_view file, std::string* out) {
  out->clear();
  if (file.size() > std::numeric_limits<uInt>::max()) return false;
  Inflater z;
  // A window of 32 KiB with gzip's header and trailer (16 + MAX_WBITS): zlib checks the
  // trailer's CRC-32 and length at the member's end.
  if (inflateInit2(&z.stream, 16 + MAX_WBITS) != Z_OK) return false;
  z.started = true;
  z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  z.stream.avail_in = static_cast<uInt>(file.size());
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.stream.next_out = reinterpret_cast<Bytef*>(buffer);
    z.stream.avail_out = sizeof buffer;
    status = inflate(&z.stream, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - z.stream.avail_out);
  }
  // Z_BUF_ERROR: the file ends inside the member.
  return status == Z_STREAM_END;
}

std::string PngPalette(int width, int height, std::span<const uint8_t> palette,
                       std::span<const uint8_t> indices) {
  if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24))
    throw std::invalid_argument("PNG: width and height must be positive");
  if (palette.empty() || palette.size() > 3 * 256 || palette.size() % 3 != 0)
    throw std::invalid_argument("PNG: a palette has 1 to 256 colours of 3 bytes");
  if (indices.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("PNG: indices do not fit the size");
  for (uint8_t i : indices) {
    if (i >= palette.size() / 3) throw std::invalid_argument("PNG: index past the palette");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(palette.size() / 3);
  // The first call only measures; both free what libpng took.
  png_alloc_size_t size = 0;
  std::string png;
  if (png_image_write_get_memory_size(image, size, 0, indices.data(), 0, palette.data())) {
    png.resize(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, indices.data(), 0,
                                  palette.data())) {
      png.resize(size);
      return png;
    }
  }
  throw std::runtime_error(std::string("PNG: ") + image.message);
}

bool ReadPng(std::string_view file, PngPicture* picture, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    *error = image.message;
    return false;
  }
  if (static_cast<int64_t>(image.width) * image.height > kMaxPngPixels) {
    *error = "a picture of more than " + std::to_string(kMaxPngPixels) + " pixels";
    return false;
  }
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  return true;
}

}  // namespace tools
