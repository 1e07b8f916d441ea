// The named marker that keeps a second full-screen show from starting.
#pragma once

#include <string>

#include "platform/System.h"

namespace velmora {

bool SemaphoreExists(const std::string& name);
SemaphoreId SemaphoreCreate(const std::string& name);  // 0 on failure
void SemaphoreClose(SemaphoreId handle);

}  // namespace velmora
