// Shared between the runtime-support files; not part of the public interface.
#pragma once

#include <string>

namespace velmora::detail {
void SetCurrentFileName(const std::string& name);
}  // namespace velmora::detail
