// velmora-registry: writes and reads the registry stand-in of the Linux port (registry.ini in
// $XDG_CONFIG_HOME/velmora), where an installer on Windows leaves the data folder.
//   velmora-registry set-datafolder [--force] DIR    the folder of pictures and config.ini
//   velmora-registry get-datafolder                  prints it (nothing when unset)
//   velmora-registry path                            prints the file's path
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/LinuxSystem.h"

namespace {

const char* const kKey = "Software\\Velmora 2.1";
const char* const kValue = "DataFolder";

const char* const kUsage =
    "usage:\n"
    "  velmora-registry set-datafolder [--force] DIR\n"
    "      DIR must exist and hold *.jpg or *.jpeg pictures; --force sets it anyway\n"
    "  velmora-registry get-datafolder\n"
    "  velmora-registry path\n";

// True when the folder holds a file the show lists (not a folder named like one).
bool HoldsPictures(velmora::linux_port::LinuxSystem& system, const std::string& folder) {
  for (const char* pattern : {"*.jpg", "*.jpeg"}) {
    for (const velmora::FoundFile& found : system.FindFiles(folder, pattern)) {
      if (!found.isDirectory) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::RegRoot;
  using velmora::linux_port::LinuxSystem;
  LinuxSystem system(argc, argv);
  const std::string file = system.RegistryFile();
  const std::string command = argc > 1 ? argv[1] : "";
  std::vector<std::string> words(argv + (argc < 2 ? argc : 2), argv + argc);  // after the command
  bool force = false;
  if (command == "set-datafolder") {
    for (auto it = words.begin(); it != words.end();) {
      if (*it == "--force") {
        force = true;
        it = words.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (command == "set-datafolder" && words.size() == 1) {
    std::string folder = words[0];
    // An absolute path: the saver may run from anywhere.
    if (!folder.empty() && folder[0] != '/') {
      if (char* absolute = realpath(folder.c_str(), nullptr)) {
        folder = absolute;
        std::free(absolute);
      } else if (char* cwd = getcwd(nullptr, 0)) {
        folder = std::string(cwd) + "/" + folder;
        std::free(cwd);
      }
    }
    // The show would only say that the program needs reinstalling; say what is wrong now.
    if (!force && !system.DirectoryExists(folder)) {
      std::fprintf(stderr,
                   "velmora-registry: there is no folder %s; nothing written "
                   "(--force sets it anyway)\n",
                   folder.c_str());
      return 1;
    }
    if (!force && !HoldsPictures(system, folder)) {
      std::fprintf(stderr,
                   "velmora-registry: %s holds no *.jpg or *.jpeg pictures; nothing written "
                   "(--force sets it anyway)\n",
                   folder.c_str());
      return 1;
    }
    if (!system.RegWriteString(RegRoot::LocalMachine, kKey, kValue, folder)) {
      std::fprintf(stderr, "velmora-registry: cannot write %s\n", file.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "get-datafolder" && words.empty()) {
    const auto value = system.RegReadString(RegRoot::LocalMachine, kKey, kValue);
    if (value) std::printf("%s\n", value->c_str());
    return 0;
  }
  if (command == "path" && words.empty()) {
    std::printf("%s\n", file.c_str());
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
