#include "platform/x11/Ready.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora::x11 {
namespace {

int ReadyFile() {
  static const int fd = [] {
    const char* path = std::getenv("VELMORA_READY_FILE");
    if (path == nullptr || *path == '\0') return -1;
    return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

}  // namespace

bool ReadyWanted() { return ReadyFile() >= 0; }

void Ready(const std::string& line) {
  const int fd = ReadyFile();
  if (fd < 0) return;
  // One write per line: a reader never sees half a line of two writers mixed.
  const std::string text = line + "\n";
  ssize_t unused = write(fd, text.data(), text.size());
  (void)unused;
}

}  // namespace velmora::x11
