/*
 * Encodes small JPEG files in memory with libjpeg from a recipe of size, quality, coding options
 * and a per-pixel callback, and optionally writes them to disk. The other helpers edit encoded
 * bytes: one rewrites the size in the first frame header, and one splices an APP1 segment, such as
 * the Exif orientation block built here, after the start marker. No state is shared; each helper
 * takes and returns byte vectors or paths.
 */
#include "TestJpeg.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace velmora::test {

std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // With libjpeg's standard error manager, a fatal encoding error goes to its default handler,
  // which ends the process rather than throwing.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows `buffer` itself and sets `size` when compression finishes, which
  // is why the bytes are copied out and the buffer freed at the end.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
  cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
  cinfo.input_components = recipe.grey ? 1 : 3;
  cinfo.in_color_space = recipe.grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are chosen from the colour space, so `in_color_space` must be set first, and
  // quality, coding and sampling are overridden only afterwards.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, recipe.quality, TRUE);
  cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
  if (recipe.fullChroma && !recipe.grey) {
    // Sampling factors of 1 for every component give 4:4:4, with no chroma subsampling.
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (recipe.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Sized for three channels even for grey; a grey row uses only its first `width` bytes, taking
  // the red value as the grey level.
  std::vector<uint8_t> row(static_cast<size_t>(recipe.width) * 3);
  for (int32_t y = 0; y < recipe.height; ++y) {
    for (int32_t x = 0; x < recipe.width; ++x) {
      uint8_t rgb[3] = {128, 128, 128};
      if (recipe.pixel) recipe.pixel(x, y, rgb);
      if (recipe.grey) {
        row[static_cast<size_t>(x)] = rgb[0];
      } else {
        row[static_cast<size_t>(x) * 3] = rgb[0];
        row[static_cast<size_t>(x) * 3 + 1] = rgb[1];
        row[static_cast<size_t>(x) * 3 + 2] = rgb[2];
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied before the compressor is destroyed, and the buffer from `jpeg_mem_dest`
  // is released with `free`.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::string WriteJpeg(const std::string& path, const JpegRecipe& recipe) {
  const std::vector<uint8_t> bytes = EncodeJpeg(recipe);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is skipped silently, and the path is returned anyway.
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

JpegRecipe BusyRecipe(int32_t width, int32_t height, bool progressive) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = 85;
  recipe.progressive = progressive;
  recipe.pixel = [width, height](int32_t x, int32_t y, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(x * 255 / width);
    rgb[1] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    // Bit 3 of x toggles 0x30 in blue, giving stripes 8 pixels wide.
    rgb[2] = static_cast<uint8_t>(y * 255 / height ^ (x & 8 ? 0x30 : 0));
  };
  return recipe;
}

std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  // Starts past the start marker; `i + 9 < size` keeps bytes up to `i + 8` in range. A frame
  // header is marker, length, precision, then height and width, hence offsets 5 to 8. Only the
  // first match changes; without one, the bytes return unchanged.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const uint8_t m = jpeg[i + 1];
    // Start of frame: baseline, extended, progressive, and their arithmetic-coded forms.
    if (jpeg[i] == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  }
  return jpeg;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string WriteFlatJpeg(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.pixel = [r, g, b](int32_t, int32_t, uint8_t rgb[3]) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  };
  return WriteJpeg(path, recipe);
}

std::vector<uint8_t> ExifWithOrientation(uint16_t value, bool bigEndian, int entriesBefore) {
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint16_t v) {
    if (bigEndian) {
      out.push_back(uint8_t(v >> 8));
      out.push_back(uint8_t(v));
    } else {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) {
      u16(uint16_t(v >> 16));
      u16(uint16_t(v));
    } else {
      u16(uint16_t(v));
      u16(uint16_t(v >> 16));
    }
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  // Offsets count from the byte-order mark, so 8 lands just past the 8-byte TIFF header.
  u32(8);  // the first directory right after the TIFF header
  u16(uint16_t(entriesBefore + 1));
  for (int i = 0; i < entriesBefore; ++i) {  // text tags whose values lie elsewhere
    u16(uint16_t(0x8298 + i));  // Copyright-like tags, none of them the orientation
    // ASCII type with a count of 20 is too long for the value field, so 1000 acts as an offset,
    // and a reader must step over the entry without loading it.
    u16(2);
    u32(20);
    u32(1000);
  }
  u16(0x0112);
  u16(3);
  u32(1);
  // A single SHORT sits in the first two bytes of the four-byte value field, padded with zero, in
  // either byte order.
  u16(value);
  u16(0);
  u32(0);  // no next directory
  return out;
}

std::vector<uint8_t> WithApp1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& contents) {
  // The length counts its own two bytes but not the marker: 30 bytes of contents give 32, written
  // 0x00 0x20.
  const size_t length = contents.size() + 2;
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
  segment.insert(segment.end(), contents.begin(), contents.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

}  // namespace velmora::test
