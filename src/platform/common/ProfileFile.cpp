#include "platform/common/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace velmora::profile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back({text.substr(start), ""});
      break;
    }
    const bool cr = nl > start && text[nl - 1] == '\r';
    lines.push_back({text.substr(start, nl - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
    start = nl + 1;
  }
  return lines;
}

// "[name]" gives the name; anything else nothing.
std::optional<std::string> SectionName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

bool IsComment(const std::string& line) {
  const std::string t = Trim(line);
  return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// "key=value" gives the key; other lines nothing.
std::optional<std::string> KeyName(const std::string& line) {
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::string ValueOf(const std::string& line) {
  std::string v = Trim(line.substr(line.find('=') + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}


// The file a path leads to after every symbolic link on it (the last one may lead to a file
// that does not exist yet). A link relative to its folder is taken from that folder.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return current;
    const std::string link(buffer.data(), static_cast<size_t>(n));
    const size_t slash = current.rfind('/');
    current = link.empty() || link[0] == '/' || slash == std::string::npos
                  ? link
                  : current.substr(0, slash + 1) + link;
  }
  return current;  // a loop of links: the write then fails on it
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Denied(int error) { return error == EACCES || error == EPERM; }

enum class WriteResult { Done, FolderDenied, Failed };

// The whole content into a new file beside `target`, flushed to disk, then renamed over it:
// a crash or a full disk leaves the old file or the new one, never half of one. The new file
// takes the old one's mode, and its owner where the process may set it.
WriteResult ReplaceByRename(const std::string& target, const std::string& content,
                            const struct stat* old) {
  const std::string temporary = target + ".tmp-" + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by an earlier process of the same number that did not finish.
    unlink(temporary.c_str());
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
  }
  if (fd < 0) return Denied(errno) ? WriteResult::FolderDenied : WriteResult::Failed;
  bool ok = WriteAll(fd, content);
  if (old != nullptr) {
    ok = fchmod(fd, old->st_mode & 07777) == 0 && ok;
    // Only a privileged process may give a file away; anyone else keeps the file as its own.
    if (old->st_uid != geteuid() || old->st_gid != getegid()) {
      if (fchown(fd, old->st_uid, old->st_gid) != 0) {
        // not permitted: the file stays the writer's own
      }
    }
  }
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return WriteResult::Done;
  const int error = errno;
  unlink(temporary.c_str());
  return ok && Denied(error) ? WriteResult::FolderDenied : WriteResult::Failed;
}

// Rewrites the file where it is. The whole content is ready before the file is touched and is
// written over the old one from the start; only then is the file cut to the new length, so a
// longer old content never leaves its tail inside the new one.
bool RewriteInPlace(const std::string& target, const std::string& content) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = ok && fsync(fd) == 0;
  ok = ok && ftruncate(fd, static_cast<off_t>(content.size())) == 0;
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  return ok;
}

}  // namespace

bool ReadWhole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  out.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

std::optional<std::string> Lookup(const std::string& text, const std::string& section,
                                  const std::string& key) {
  bool inSection = false;
  for (const Line& line : SplitLines(text)) {
    if (std::optional<std::string> name = SectionName(line.text)) {
      inSection = SameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    std::optional<std::string> k = KeyName(line.text);
    if (k && SameName(*k, key)) return ValueOf(line.text);
  }
  return std::nullopt;
}

std::string Update(const std::string& text, const std::string& section, const std::string& key,
                   const std::string& value) {
  std::vector<Line> lines = SplitLines(text);
  // New lines follow the file's own line ends.
  std::string newline = "\n";
  for (const Line& l : lines) {
    if (!l.end.empty()) {
      newline = l.end;
      break;
    }
  }
  const std::string entry = key + "=" + value;
  bool inSection = false;
  bool found = false;
  size_t lastOfSection = 0;  // index after which a new key goes
  for (size_t i = 0; i < lines.size(); ++i) {
    if (std::optional<std::string> name = SectionName(lines[i].text)) {
      if (inSection) break;
      inSection = SameName(*name, section);
      if (inSection) {
        found = true;
        lastOfSection = i;
      }
      continue;
    }
    if (!inSection) continue;
    std::optional<std::string> k = KeyName(lines[i].text);
    if (k && SameName(*k, key)) {
      lines[i].text = entry;
      std::string out;
      for (const Line& l : lines) out += l.text + l.end;
      return out;
    }
    if (!Trim(lines[i].text).empty()) lastOfSection = i;
  }
  const size_t at = found ? lastOfSection + 1 : lines.size();
  // A last line without its line end gets one when something follows it now.
  if (at == lines.size() && !lines.empty() && lines.back().end.empty()) lines.back().end = newline;
  if (found) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{entry, newline});
  } else {
    lines.push_back(Line{"[" + section + "]", newline});
    lines.push_back(Line{entry, newline});
  }
  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

std::string Read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& fallback, uint32_t bufferChars) {
  std::string text;
  std::string value = fallback;
  if (ReadWhole(path, text)) {
    if (std::optional<std::string> found = Lookup(text, section, key)) value = *found;
  }
  const size_t limit = bufferChars > 0 ? bufferChars - 1 : 0;
  if (value.size() > limit) value.resize(limit);
  return value;
}

bool Write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value) {
  // A link stays a link: the file it leads to is the one rewritten.
  const std::string target = ResolveLinks(path);
  std::string text;
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    // A file the user cannot write stays as it is, as with the Windows profile functions.
    if (access(target.c_str(), W_OK) != 0 || !ReadWhole(target, text)) return false;
  }
  const std::string updated = Update(text, section, key, value);
  const WriteResult replaced = ReplaceByRename(target, updated, exists ? &st : nullptr);
  if (replaced == WriteResult::Done) return true;
  // A folder the user may not change (or a sticky one holding another user's file) still lets
  // a writable file be rewritten where it is.
  if (replaced == WriteResult::FolderDenied && exists) return RewriteInPlace(target, updated);
  return false;
}

}  // namespace velmora::profile
