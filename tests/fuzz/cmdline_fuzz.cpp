// ScrParseCommandLine on any command line, against its steps spelled out plainly.
#include <cctype>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "saver/SSaver.h"

using namespace velmora;

namespace {

// Restates the parse by hand: the byte after the first '/' (or, failing that, the first '-') is
// the mode, with a-z upper-cased; the first run of digits after it is the number; with no switch
// the mode is 'C' and the number 0.
void Reference(const std::string& text, char& mode, int32_t& number) {
  mode = 'C';
  number = 0;
  size_t p = text.find('/');
  if (p == std::string::npos) p = text.find('-');
  if (p == std::string::npos) return;
  p += 1;
  static const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  static const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A switch at the very end leaves the mode 'C'.
  if (p < text.size()) {
    const size_t letter = lower.find(text[p]);
    mode = letter == std::string::npos ? text[p] : upper[letter];
  }
  p += 1;
  while (p < text.size() && !std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
  uint64_t value = 0;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
    // Kept modulo 2^32 so long runs wrap: "4294967297" gives 1, and "4294967295" becomes -1
    // through the cast below.
    value = (value * 10 + static_cast<uint64_t>(text[p] - '0')) % (uint64_t{1} << 32);
    ++p;
  }
  number = static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::TablesUnchanged unchanged;
  const std::string text(reinterpret_cast<const char*>(data), size);
  char mode = 0;
  int32_t number = -1;
  ScrParseCommandLine(text, mode, number);
  char expectedMode = 0;
  int32_t expectedNumber = -1;
  Reference(text, expectedMode, expectedNumber);
  if (mode != expectedMode || number != expectedNumber) fuzz::Fail("ScrParseCommandLine breaks its steps");
  return 0;
}
