// Access to one profile (INI) file and section at a time: the pair last selected.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

void IniSelect(const std::string& fileName, const std::string& section);
// The value, or `fallback` when the key is absent; "" when no file or section is selected.
// A value longer than 1,023 characters comes back cut to 1,023.
std::string IniReadString(const std::string& key, const std::string& fallback);
void IniWriteString(const std::string& key, const std::string& value);
// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, nothing
// after them, within the signed 32-bit range; anything else gives `fallback`.
int32_t IniReadInt(const std::string& key, int32_t fallback);
void IniWriteInt(const std::string& key, int32_t value);
// The conversion IniReadInt applies to the text it reads.
bool IniParseInt(const std::string& text, int32_t& value);

}  // namespace velmora
