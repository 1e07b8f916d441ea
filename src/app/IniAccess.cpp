/*
 * Keeps the selected profile file and section in one function-local static and routes string reads
 * and writes for that pair through the platform's profile calls; integers are read as parsed text
 * and written as decimal text. IniSelect must come first: while either part is empty, reads return
 * "" (not the fallback) and writes do nothing.
 */
#include "app/IniAccess.h"

#include <limits>

#include "platform/Platform.h"

namespace velmora {
namespace {

struct Selection {
  std::string file;
  std::string section;
};

Selection& Current() {
  static Selection selection;
  return selection;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void IniSelect(const std::string& fileName, const std::string& section) {
  Current().file = fileName;
  Current().section = section;
}

std::string IniReadString(const std::string& key, const std::string& fallback) {
  if (Current().file.empty() || Current().section.empty()) return std::string();
  // 1024 is the buffer size passed to the platform, which is why longer values come back cut.
  return Sys().ProfileRead(Current().file, Current().section, key, fallback, 1024);
}

void IniWriteString(const std::string& key, const std::string& value) {
  if (Current().file.empty() || Current().section.empty()) return;
  Sys().ProfileWrite(Current().file, Current().section, key, value);
}

bool IniParseInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Text that ends after the blanks, sign or "$" (for example "", "-" or "$") holds no digits and
  // is rejected.
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * base + d;
    // Stopping just above 2^31 keeps the int64 from overflowing and still lets "-2147483648"
    // through; "2147483648" passes here but fails the range check below.
    if (magnitude > (int64_t{1} << 31)) return false;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t IniReadInt(const std::string& key, int32_t fallback) {
  int32_t value = 0;
  // The empty fallback makes an absent key fail parsing, so `fallback` is returned.
  return IniParseInt(IniReadString(key, std::string()), value) ? value : fallback;
}

void IniWriteInt(const std::string& key, int32_t value) { IniWriteString(key, std::to_string(value)); }

}  // namespace velmora
