// Tracked text files: one table of the files the runtime support holds open.
#include <cstdio>
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/internal.h"

namespace velmora {
namespace {

// Id is the handle given to callers, not the slot index. A close moves the last entry into the
// freed slot, so an index changes while an Id does not.
struct FileEntry {
  int32_t Id = 0;
  bool IsText = false;
  std::string Name;
  std::FILE* File = nullptr;
};

// Slots stay packed with no holes. An index from FileCount or FileIdAt is valid only until the
// next close.
struct FileTable {
  std::vector<FileEntry> entries;  // slots 0 .. FileCount - 1
  // Starts at 1 and only grows, so a handle is never given out twice in the process.
  int32_t nextId = 1;
  // Set by every TextOpen, even one that fails, so an error text that ends in a file name names
  // the file of that attempt.
  std::string currentName;
};

FileTable& F() {
  static FileTable table;
  return table;
}

// A linear search by handle. It returns -1 when no open file has the handle, and callers treat
// that as nothing to do.
int32_t FindId(int32_t id) {
  const auto& e = F().entries;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].Id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// Lines end with carriage return and line feed on every platform, so files are binary here.
std::FILE* OpenForMode(const std::string& name, int32_t mode, int32_t& failure) {
  // Create is checked before Append, so a mode with both flags truncates or creates the file. The
  // failure code is set before each open so that a null result carries the fault for that mode.
  if (HasFlags(static_cast<uint32_t>(mode), OpenCreate)) {
    failure = kFileCreateFault;
    return std::fopen(name.c_str(), "wb");
  }
  if (HasFlags(static_cast<uint32_t>(mode), OpenAppend)) {
    failure = kFileAppendFault;
    // "r+" opens only a file that exists.
    std::FILE* f = std::fopen(name.c_str(), "r+b");
    // A failed seek to the end closes the file, and the caller then reports the append fault as if
    // the open had failed.
    if (f != nullptr && std::fseek(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      f = nullptr;
    }
    return f;
  }
  failure = kFileOpenFault;
  return std::fopen(name.c_str(), "rb");
}

}  // namespace

int32_t TextOpen(int32_t& handle, const std::string& name, int32_t mode) {
  // Each stream keeps its own error state, so an earlier failure never carries over.
  F().currentName = name;
  int32_t result = kFileOk;
  FileTable& t = F();
  // Once kFileMaxEntries files are open, no open is tried at all.
  if (static_cast<int32_t>(t.entries.size()) >= kFileMaxEntries) {
    result = kFileTableFull;
  } else {
    int32_t failure = kFileOk;
    std::FILE* file = OpenForMode(name, mode, failure);
    if (file == nullptr) {
      result = failure;
    } else {
      // The stored name is cut to its first 255 characters; the full name stays in currentName.
      t.entries.push_back(FileEntry{t.nextId, true, name.substr(0, 255), file});
      handle = t.nextId;
      t.nextId++;
    }
  }
  // On any failure the caller's handle is overwritten with QUndefined.
  if (result != kFileOk) handle = QUndefined;
  // The result is reported even on success. Inside a monitor frame an error code makes MonError
  // release the frame's entries and raise EMon, so a failed open may not return at all.
  MonError(kErrClassFile, result);
  return result;
}

int32_t TextWriteLine(int32_t handle, const std::string& text) {
  int32_t result = kFileOk;
  const int32_t index = FindId(handle);
  // An unknown handle is not an error: the result stays kFileOk and nothing is written.
  if (index >= 0) {
    std::FILE* f = F().entries[static_cast<size_t>(index)].File;
    // An injected write fault is taken first and short-circuits the real write. The line gets CR
    // LF and is flushed so that it has reached the file before this returns.
    const bool ok = !detail::TakeFault(detail::FaultsForTests().writes) &&
                    std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                    std::fwrite("\r\n", 1, 2, f) == 2 && std::fflush(f) == 0;
    if (!ok) result = kFileWriteFault;
  }
  MonError(kErrClassFile, result);
  return result;
}

void TextClose(int32_t handle) {
  // The warning is cleared first, so afterwards it shows only the outcome of this close.
  ClearWarning();
  const int32_t index = FindId(handle);
  if (index < 0) return;
  std::vector<FileEntry>& e = F().entries;
  const bool closed = std::fclose(e[static_cast<size_t>(index)].File) == 0;
  // A failed close only warns; the slot is removed either way.
  if (!closed || detail::TakeFault(detail::FaultsForTests().closes)) MonWarning(kErrClassFile, kFileCloseFault);
  if (static_cast<size_t>(index) + 1 != e.size()) e[static_cast<size_t>(index)] = std::move(e.back());
  e.pop_back();
}

int32_t FileCount() { return static_cast<int32_t>(F().entries.size()); }
int32_t FileIdAt(int32_t index) { return F().entries.at(static_cast<size_t>(index)).Id; }
const std::string& FileNameAt(int32_t index) { return F().entries.at(static_cast<size_t>(index)).Name; }

// Closes from the last slot down to index. Each TextClose then removes the current last entry, so
// no entry is moved into a slot that is still to be visited. A negative index closes every file.
void FileReleaseFrom(int32_t index) {
  if (index < 0) index = 0;
  for (int32_t i = FileCount() - 1; i >= index; --i) TextClose(FileIdAt(i));
}

const std::string& CurrentFileName() { return F().currentName; }

namespace detail {
void SetCurrentFileName(const std::string& name) { F().currentName = name; }
}  // namespace detail

}  // namespace velmora
