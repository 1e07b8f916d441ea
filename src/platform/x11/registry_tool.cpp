// velmora-registry: writes and reads the registry stand-in of the Linux port (registry.ini in
// $XDG_CONFIG_HOME/velmora), where an installer on Windows leaves the data folder.
//   velmora-registry set-datafolder DIR    the folder of pictures and config.ini
//   velmora-registry get-datafolder        prints it (nothing when unset)
//   velmora-registry path                  prints the file's path
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/ProfileFile.h"
#include "platform/x11/LinuxSystem.h"

namespace {

const char* const kKey = "Software\\Velmora 2.1";
const char* const kValue = "DataFolder";

const char* const kUsage =
    "usage:\n"
    "  velmora-registry set-datafolder DIR\n"
    "  velmora-registry get-datafolder\n"
    "  velmora-registry path\n";

void MakeParents(const std::string& file) {
  for (size_t at = 1; at < file.size(); ++at) {
    if (file[at] == '/') mkdir(file.substr(0, at).c_str(), 0700);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::RegRoot;
  using velmora::linux_port::LinuxSystem;
  LinuxSystem system(argc, argv);
  const std::string file = system.RegistryFile();
  const std::string section = LinuxSystem::RegistrySection(RegRoot::LocalMachine, kKey);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "set-datafolder" && argc == 3) {
    std::string folder = argv[2];
    // An absolute path: the saver may run from anywhere.
    if (!folder.empty() && folder[0] != '/') {
      if (char* absolute = realpath(folder.c_str(), nullptr)) {
        folder = absolute;
        std::free(absolute);
      }
    }
    MakeParents(file);
    if (!velmora::profile::Write(file, section, kValue, folder)) {
      std::fprintf(stderr, "velmora-registry: cannot write %s\n", file.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "get-datafolder" && argc == 2) {
    const auto value = system.RegReadString(RegRoot::LocalMachine, kKey, kValue);
    if (value) std::printf("%s\n", value->c_str());
    return 0;
  }
  if (command == "path" && argc == 2) {
    std::printf("%s\n", file.c_str());
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
