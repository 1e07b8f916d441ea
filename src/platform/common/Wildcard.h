// File-name wildcards for platforms whose file system has none: "*" stands for any run of
// characters, "?" for one, and letters match in either case, as on Windows.
#pragma once

#include <string>

namespace velmora {

bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace velmora
