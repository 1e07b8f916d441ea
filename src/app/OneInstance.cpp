/*
 * Wraps the platform's named semaphore calls; SemaphoreExists opens the name and closes it at
 * once, keeping only the answer, and 0 means no handle.
 */
#include "app/OneInstance.h"

#include "platform/Platform.h"

namespace velmora {

bool SemaphoreExists(const std::string& name) {
  const SemaphoreId handle = Sys().OpenSemaphore(name);
  if (handle == 0) return false;
  Sys().CloseSemaphore(handle);
  return true;
}

SemaphoreId SemaphoreCreate(const std::string& name) { return Sys().CreateSemaphore(name); }

void SemaphoreClose(SemaphoreId handle) {
  if (handle != 0) Sys().CloseSemaphore(handle);
}

}  // namespace velmora
