// The libjpeg decoder behind the picture loader. Its error handling jumps (setjmp/longjmp), so
// it lives in small C-style functions that hold nothing needing destruction across a jump.
//
// Every defence against a bad file is a refusal here, before anything picture-sized exists:
// a claimed size beyond the machine's limit, a claimed size the file is far too small to hold,
// libjpeg's own working memory beyond a bound, a multi-scan file with too many scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "show/exif.h"

namespace velmora::jpeg {

struct Limits {
  uint64_t maxPixels = 0;        // refused after the header when width x height is larger
  uint64_t maxMemory = 0;        // libjpeg's own working memory (coefficient buffers)
  int32_t maxScans = 100;        // a multi-scan file with more scans is refused
  // A Huffman-coded picture of more than plausibleFloor pixels must bring at least one byte
  // of file per maxPixelsPerByte pixels; 0 switches the check off.
  uint64_t plausibleFloor = 0;
  uint64_t maxPixelsPerByte = 0;
  // Asked now and then while the picture decodes; true abandons the decode. It must not
  // throw: it runs inside libjpeg.
  bool (*abandon)(void* context) noexcept = nullptr;
  void* abandonContext = nullptr;
};

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t components = 0;
  bool progressive = false;
  bool arithmetic = false;
  // From the first Exif block, if any: how the decoded rows must be turned to stand upright.
  Orientation orientation = Orientation::Upright;
};

// Why a picture was not decoded.
enum class Failure {
  None,
  Fatal,         // libjpeg gave up: not a JPEG, damaged beyond repair, unsupported
  TooLarge,      // more pixels than the limit
  Implausible,   // far more pixels than the file's size can hold
  TooManyScans,  // a multi-scan file beyond the scan limit
  NotBgr,        // decodes to something other than three channels
  Abandoned,     // the caller no longer wanted it (the user came back)
};

// Where decoded rows go as they come, top row first: asked for room before each group of rows
// and told how many rows it got. Neither may throw: they run inside libjpeg.
class RowTarget {
 public:
  // Room for `rows` rows (at least one), `stride` bytes apart.
  virtual uint8_t* Room(int32_t& rows, size_t& stride) noexcept = 0;
  virtual void Filled(int32_t rows) noexcept = 0;

 protected:
  ~RowTarget() = default;
};

// The limits the picture loader decodes with on this machine: at most MaxPicturePixels, or
// `maxPixels` (the limits of a picture that streams).
Limits PictureLimits();
Limits PictureLimits(uint64_t maxPixels);

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Parses the header of a file held in memory, or read from an open file of `fileBytes`
  // bytes (only the parts libjpeg asks for are read: junk after the picture never is). False
  // for anything libjpeg refuses and for a picture beyond the limits.
  bool ReadHeader(const uint8_t* data, size_t size, const Limits& limits, Header& header);
  bool ReadHeader(std::FILE* file, uint64_t fileBytes, const Limits& limits, Header& header);
  // Starts the decompression: libjpeg makes its own buffers (and for a multi-scan file reads
  // every scan) here, so a file that fails now has cost no picture-sized memory of the caller.
  bool Start();
  // Decodes the whole picture as 24-bit rows (blue, green, red), `stride` bytes apart, top row
  // first, starting first when Start was not called. False on a fatal error; corrupt data that
  // libjpeg only warns about still decodes.
  bool Decode(uint8_t* rows, size_t stride);
  // The same, each group of rows handed to `target` as soon as it is decoded.
  bool Decode(RowTarget& target);
  int32_t Warnings() const;
  Failure LastFailure() const;
  // libjpeg's code of the last message (its J_MESSAGE_CODE), for diagnostics and tests.
  int32_t LastMessageCode() const;

  struct State;  // libjpeg's objects; defined where libjpeg is included

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velmora::jpeg
