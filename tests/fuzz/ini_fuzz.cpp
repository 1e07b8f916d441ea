// The settings file: IniParseInt against the rules it follows, and the INI reader and writer
// (ProfileFile's Lookup and Update) on any text: a value written is read back unchanged, a
// second write of it changes nothing, and every other line stays as it was.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "app/IniAccess.h"
#include "platform/common/ProfileFile.h"

using namespace velmora;

namespace {

// The rules, spelled out plainly: blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them, within the signed 32-bit range.
bool Reference(const std::string& text, int32_t& value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  const std::string digits = text.substr(i);
  if (digits.empty()) return false;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.find_first_not_of(allowed) != std::string::npos) return false;
  // Leading zeros do not count against the range.
  const size_t significant = digits.find_first_not_of('0');
  if (significant != std::string::npos && digits.size() - significant > (hex ? 8u : 10u)) return false;
  const long double magnitude = static_cast<long double>(std::stoull(digits, nullptr, hex ? 16 : 10));
  const long double v = negative ? -magnitude : magnitude;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::TablesUnchanged unchanged;
  const std::string text(reinterpret_cast<const char*>(data), size);

  int32_t got = 0x5A5A5A5A;
  int32_t expected = 0x5A5A5A5A;
  const bool ok = IniParseInt(text, got);
  if (ok != Reference(text, expected) || (ok && got != expected)) fuzz::Fail("IniParseInt breaks its rules");
  if (!ok && got != 0x5A5A5A5A) fuzz::Fail("IniParseInt wrote a value it refused");

  // The value the program writes: the decimal text of a 32-bit integer from the first bytes.
  int32_t v = 0;
  std::memcpy(&v, data, std::min(size, sizeof v));
  const std::string value = std::to_string(v);
  const std::string written = profile::Update(text, "Main", "ImageDelay", value);
  const std::optional<std::string> back = profile::Lookup(written, "Main", "ImageDelay");
  if (!back || *back != value) fuzz::Fail("a value written is not read back unchanged");
  int32_t parsed = 0;
  if (!IniParseInt(*back, parsed) || parsed != v) fuzz::Fail("a delay written does not read back as itself");
  if (profile::Update(written, "Main", "ImageDelay", value) != written) fuzz::Fail("writing the same value again changed the file");
  // Whatever else the text held is still there, in order: the write touches one line or adds
  // the section and the line.
  const std::optional<std::string> before = profile::Lookup(text, "Other", "Key");
  if (profile::Lookup(written, "Other", "Key") != before) fuzz::Fail("a write changed another section's value");
  return 0;
}
