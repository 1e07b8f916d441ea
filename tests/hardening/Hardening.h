// Shared pieces of the hardening tests: the process's resident memory, a decode that says how
// it went, and the folder of bad files that scripts/make-bad-jpegs builds at test time.
#pragma once

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/blockpool.h"
#include "show/jpegdecode.h"

namespace velmora::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// A field of /proc/self/status in bytes (VmRSS, VmHWM), or -1.
inline int64_t StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  }
  return -1;
}

// Peak resident memory of what runs between Start and PeakAbove: memory kept for reuse is
// given back first, so that the peak counts what the work itself takes.
class PeakMemory {
 public:
  void Start() {
    blockpool::Trim();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again here
    base_ = StatusBytes("VmRSS");
  }
  int64_t PeakAbove() const { return StatusBytes("VmHWM") - base_; }

 private:
  int64_t base_ = 0;
};

class Clock {
 public:
  Clock() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// How libjpeg takes a file under the loader's limits.
struct DecodeReport {
  bool decoded = false;
  int32_t warnings = 0;
  jpeg::Failure failure = jpeg::Failure::None;
  int32_t messageCode = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline DecodeReport ProbeJpeg(const std::string& path) {
  DecodeReport r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    r.failure = jpeg::Failure::Fatal;
    return r;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  {
    jpeg::Decoder decoder;
    jpeg::Header header;
    if (decoder.ReadHeader(f, static_cast<uint64_t>(size), jpeg::PictureLimits(), header) && decoder.Start()) {
      r.width = header.width;
      r.height = header.height;
      std::vector<uint8_t> rows(static_cast<size_t>(header.width) * header.height * 3);
      r.decoded = decoder.Decode(rows.data(), static_cast<size_t>(header.width) * 3);
    }
    r.warnings = decoder.Warnings();
    r.failure = decoder.LastFailure();
    r.messageCode = decoder.LastMessageCode();
  }
  std::fclose(f);
  return r;
}

// Builds the bad files into `folder`; an empty string when it worked, else why not.
inline std::string MakeBadJpegs(const std::string& folder) {
  const std::string command = std::string(VELMORA_SOURCE_DIR) + "/scripts/make-bad-jpegs '" + folder + "'";
  const int status = std::system(command.c_str());
  if (status == 0) return {};
  return "scripts/make-bad-jpegs failed (status " + std::to_string(status) +
         "): are libjpeg-turbo-progs, imagemagick and python3 installed (scripts/packages/hardening.txt)?";
}

}  // namespace velmora::test
