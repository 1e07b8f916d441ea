// Reading the registry (or the platform's stand-in for it).
#pragma once

#include <string>

#include "platform/System.h"

namespace velmora {

// The string value `name` of `key` under `root`, or "" when anything is missing or fails. The
// key is opened without creating it; when it cannot be opened the value is looked up at the
// root itself.
std::string RegReadString(RegRoot root, const std::string& key, const std::string& name);
// The string value `name` of the opened key, or `fallback` when it is missing or unreadable.
std::string RegReadDefault(RegRoot root, const std::string& openedKey, const std::string& name,
                           const std::string& fallback);

}  // namespace velmora
