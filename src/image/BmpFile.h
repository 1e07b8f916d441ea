// Windows bitmap (BMP) files of an image: uncompressed, 8 bits with a 256-entry colour table,
// 16 bits as 5-5-5 (BI_RGB) or 5-6-5 (BI_BITFIELDS), 24 and 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImgBasic.h"

namespace velmora {

// The file's bytes for an image, bottom-up rows at the image's own format: 15 bits as 16-bit
// BI_RGB, 16 bits as BI_BITFIELDS with the 5-6-5 masks, 8 bits with its palette.
std::vector<uint8_t> ImgEncodeBmp(const Qimage& img);
// Reads a BMP held in memory into img. False, with a short reason and img untouched, for
// anything that is not an uncompressed BMP of a supported depth or does not hold its rows.
bool ImgDecodeBmp(const uint8_t* data, size_t size, Qimage& img, std::string& reason);
// Monitored. Writes the file through a temporary beside it, so that a failed write never
// leaves a partial file; fails with "Cannot create file: " or "Cannot write to file.".
void ImgSaveBmp(const Qimage& img, const std::string& path);

}  // namespace velmora
