/*
 * Writes and reads uncompressed BMP files of 8, 15, 16, 24 or 32 bits. ImgEncodeBmp builds the
 * whole file in memory: the 14-byte file header, the 40-byte info header, then either a 256-entry
 * colour table or three 5-6-5 masks, then the rows stored bottom-up. ImgDecodeBmp checks the
 * headers, the picture size, the format and the byte counts before handing the rows and palette to
 * ImgFromRows. ImgSaveBmp encodes the image, writes the bytes to a ".part" file and renames that
 * file onto the path, reporting failures through MonError inside Monitored.
 */
#include <cstdio>
#include <cstring>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/internal.h"
#include "image/BmpFile.h"

namespace velmora {
namespace {

// Little-endian: the low byte goes first whatever the host's byte order, as BMP requires.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The reverse of Put16 and Put32, assembling the value from bytes so that host byte order does not
// matter.
uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

constexpr size_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;

}  // namespace

std::vector<uint8_t> ImgEncodeBmp(const Qimage& img) {
  // A 15-bit image has 2 pixel bytes, so it is written as 16 bits with kBiRgb, which BMP reads as
  // 5-5-5.
  const int32_t bitCount = img.PixelBytes * 8;
  const int32_t stride = DibRowBytes(img.Width, img.PixelBits, 4);
  // 256 entries of 4 bytes, or three 4-byte masks; for 8 bits the pixel data starts at 14 + 40 +
  // 1024 = 1078.
  const uint32_t colourBytes = img.PixelBits == 8 ? 1024u : img.PixelBits == 16 ? 12u : 0u;
  const uint32_t offset = static_cast<uint32_t>(kFileHeader) + kInfoHeader + colourBytes;
  const uint32_t imageBytes = static_cast<uint32_t>(stride) * static_cast<uint32_t>(img.Height);
  std::vector<uint8_t> out;
  out.reserve(offset + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageBytes);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, kInfoHeader);
  Put32(out, static_cast<uint32_t>(img.Width));
  Put32(out, static_cast<uint32_t>(img.Height));  // positive: bottom-up
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bitCount));
  Put32(out, img.PixelBits == 16 ? kBiBitfields : kBiRgb);
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, img.PixelBits == 8 ? 256 : 0);
  Put32(out, 0);
  if (img.PixelBits == 8) {
    for (const QpalEntry& e : img.Palette) {
      out.push_back(e.Blue);
      out.push_back(e.Green);
      out.push_back(e.Red);
      out.push_back(0);
    }
  } else if (img.PixelBits == 16) {
    Put32(out, 0xF800);
    Put32(out, 0x07E0);
    Put32(out, 0x001F);
  }
  const size_t rowBytes = static_cast<size_t>(img.Width) * img.PixelBytes;
  const size_t start = out.size();
  // Zero-filled first, so the padding at the end of each row is 0.
  out.resize(start + imageBytes, 0);
  for (int32_t y = 0; y < img.Height; ++y) {
    // Source row y lands in file row Height-1-y, because a positive height means the first stored
    // row is the bottom one.
    std::memcpy(out.data() + start + static_cast<size_t>(img.Height - 1 - y) * stride,
                img.Pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  return out;
}

bool ImgDecodeBmp(const uint8_t* data, size_t size, Qimage& img, std::string& reason) {
  if (size < kFileHeader + 16 || data[0] != 'B' || data[1] != 'M') {
    reason = "not a BMP file";
    return false;
  }
  const uint32_t offset = Get32(data + 10);
  const uint32_t headerSize = Get32(data + 14);
  // A header of at least 40 bytes that fits in the file also guarantees the file is at least 54
  // bytes long, so the reads below, up to offset 50, stay inside it.
  if (headerSize < kInfoHeader || headerSize > size - kFileHeader) {
    reason = "unsupported BMP header";
    return false;
  }
  const uint8_t* h = data + kFileHeader;
  const auto width = static_cast<int32_t>(Get32(h + 4));
  const auto rawHeight = static_cast<int32_t>(Get32(h + 8));
  const uint32_t bitCount = Get16(h + 14);
  const uint32_t compression = Get32(h + 16);
  const uint32_t clrUsed = Get32(h + 32);
  // INT32_MIN is refused because negating it overflows.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 65535 || rawHeight > 65535 ||
      rawHeight < -65535) {
    reason = "bad picture size";
    return false;
  }
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  int32_t pixelBits = 0;
  const uint8_t* colours = h + headerSize;
  uint32_t masks[3] = {0, 0, 0};
  if (compression == kBiRgb) {
    switch (bitCount) {
      case 8: pixelBits = 8; break;
      // Plain 16-bit BMP data is 5-5-5.
      case 16: pixelBits = 15; break;
      case 24: pixelBits = 24; break;
      case 32: pixelBits = 32; break;
      default: break;
    }
  } else if (compression == kBiBitfields && bitCount == 16) {
    // The masks follow a 40-byte header, or sit inside a longer one.
    const uint8_t* m = headerSize >= 52 ? h + 40 : colours;
    if (static_cast<size_t>(m + 12 - data) > size) {
      reason = "truncated BMP header";
      return false;
    }
    masks[0] = Get32(m);
    masks[1] = Get32(m + 4);
    masks[2] = Get32(m + 8);
    // Only these two exact mask sets are accepted; any other leaves pixelBits at 0 and the file is
    // refused below.
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) pixelBits = 16;
    else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) pixelBits = 15;
    if (headerSize == kInfoHeader) colours += 12;
  }
  if (pixelBits == 0) {
    reason = "unsupported BMP format (" + std::to_string(bitCount) + " bits, compression " +
             std::to_string(compression) + ")";
    return false;
  }
  const int64_t stride = DibRowBytes(width, pixelBits, 4);
  const int64_t need = stride * height;
  // Checking offset against size first keeps size - offset from wrapping; need is 64-bit so that
  // stride times height cannot overflow.
  if (offset > size || static_cast<int64_t>(size - offset) < need) {
    reason = "file too short for its pixels";
    return false;
  }
  // The reader's own limit, on top of the shared count: half of what a tracked block may hold.
  const int32_t blockBytes = MemBlockBytes(stride, height);
  if (blockBytes < 0 || blockBytes > INT32_MAX / 2) {
    reason = "picture too large";
    return false;
  }
  Qpalette palette{};
  if (pixelBits == 8) {
    // A count of 0, or one over 256, means a full table; with 16 entries, the entries from 16 to
    // 255 stay zero.
    const uint32_t entries = clrUsed == 0 || clrUsed > 256 ? 256 : clrUsed;
    // The colour table must end at or before the start of the pixel data.
    if (static_cast<size_t>(colours - data) + entries * 4u > offset) {
      reason = "truncated colour table";
      return false;
    }
    for (uint32_t i = 0; i < entries; ++i) {
      palette[i] = QpalEntry{colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2]};
    }
  }
  ImgFromRows(img, data + offset, width, height, pixelBits, static_cast<int32_t>(stride), topDown);
  img.Palette = palette;
  if (pixelBits == 15) {
    // The unused top bit of a 5-5-5 word is kept 0.
    auto* w = reinterpret_cast<uint8_t*>(img.Pixels);
    // Byte 1 of each little-endian word holds the top bit.
    for (int64_t i = 0; i < int64_t{width} * height; ++i) w[i * 2 + 1] &= 0x7F;
  }
  return true;
}

void ImgSaveBmp(const Qimage& img, const std::string& path) {
  Monitored([&] {
    const std::vector<uint8_t> bytes = ImgEncodeBmp(img);
    detail::SetCurrentFileName(path);
    // The existing file at path is left alone until the new bytes are completely written.
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) MonError(kErrClassFile, kFileCreateFault);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close result is checked too, since buffered bytes can still fail to reach the file
    // there.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
      std::remove(temporary.c_str());
      MonError(kErrClassFile, kFileWriteFault);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
      // Some systems do not rename over an existing file.
      std::remove(path.c_str());
      // Second attempt, after the old file has been removed; if it fails too, the partial file is
      // deleted.
      if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        MonError(kErrClassFile, kFileCreateFault);
      }
    }
  });
}

}  // namespace velmora
