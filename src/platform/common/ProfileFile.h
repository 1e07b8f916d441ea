// Profile (INI) files for platforms without the Windows profile functions. Section and key
// names match in any letter case; values are trimmed of blanks and of one pair of enclosing
// quotes; comment lines and every section and key the program does not write stay as they
// are. A write replaces the file atomically (a temporary file beside it, then a rename), so a
// crash or a full disk never leaves a half-written file; it follows symbolic links to the file
// they lead to and keeps the file's mode (and owner where the process may set it). In a folder
// the user may not change, a writable file is rewritten in place instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::profile {

// The value of `key` in `section` of an INI text, or nothing.
std::optional<std::string> Lookup(const std::string& text, const std::string& section,
                                  const std::string& key);
// The INI text with `key`=`value` set in `section` (the section is added when missing).
std::string Update(const std::string& text, const std::string& section, const std::string& key,
                   const std::string& value);

// The whole file; false when it cannot be opened or read.
bool ReadWhole(const std::string& path, std::string& out);

// At most bufferChars - 1 characters of the value, or of `fallback` when there is none.
std::string Read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& fallback, uint32_t bufferChars);
// False when the file cannot be read or written (a read-only file included, and a new file in
// a read-only folder).
bool Write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);

}  // namespace velmora::profile
