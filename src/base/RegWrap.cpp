/*
 * Reads string values from the registry and turns every failure or missing piece into a fallback
 * instead of an exception.
 */
#include "base/RegWrap.h"

#include "platform/Platform.h"

namespace velmora {

std::string RegReadString(RegRoot root, const std::string& key, const std::string& name) {
  try {
    // A key that does not exist becomes the empty key name, so the value is read at the root
    // itself instead of failing.
    const std::string opened = Sys().RegKeyExists(root, key) ? key : std::string();
    return RegReadDefault(root, opened, name, std::string());
  } catch (...) {
    return std::string();
  }
}

std::string RegReadDefault(RegRoot root, const std::string& openedKey, const std::string& name,
                           const std::string& fallback) {
  try {
    if (std::optional<std::string> value = Sys().RegReadString(root, openedKey, name)) return *value;
  } catch (...) {
    // An unreadable value reads as missing.
  }
  return fallback;
}

}  // namespace velmora
