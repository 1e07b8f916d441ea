// The libjpeg decoder behind LoadJpegBitmap. Its error handling jumps (setjmp/longjmp), so it
// lives in small C-style functions that hold nothing needing destruction across a jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora::jpeg {

struct Limits {
  uint64_t maxPixels = 0;        // refused after the header when width x height is larger
  uint64_t maxMemory = 0;        // libjpeg's own working memory
  int32_t maxScans = 100;        // a multi-scan file with more scans is refused
};

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Parses the header of a file held in memory; false for anything libjpeg refuses or a
  // picture beyond the limits.
  bool ReadHeader(const uint8_t* data, size_t size, const Limits& limits, Header& header);
  // Decodes the whole picture as 24-bit rows (blue, green, red), `stride` bytes apart, top row
  // first. False on a fatal error; corrupt data that libjpeg only warns about still decodes.
  bool Decode(uint8_t* rows, size_t stride);
  int32_t Warnings() const;

  struct State;  // libjpeg's objects; defined where libjpeg is included

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velmora::jpeg
