// Placeholder until the palette optimiser lands.
#include "base/Errors.h"
#include "image/PalOpt.h"

namespace velmora {

void PalOptimize(Qimage&, Qimage&, int32_t) {
  Monitored([] { MonError(4, 2); });
}

}  // namespace velmora
