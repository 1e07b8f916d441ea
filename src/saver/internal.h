// Shared between the host's files; not part of its interface.
#pragma once

namespace velmora::detail {
bool InputSystemExists();
void ResetPreviewForTests();
}  // namespace velmora::detail
