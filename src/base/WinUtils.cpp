/*
 * Shell helpers built on the platform layer: error boxes, and opening documents either through the
 * shell or as a process whose end is awaited. RunDocument chooses between ShellOpen and
 * RunAndWait. RunAndWait quotes the file and takes its working folder from ExtractFileDir and
 * StripBackslash. The owner window is the foreground window, or the desktop window when nothing is
 * in the foreground.
 */
#include "base/WinUtils.h"

#include "base/MiscProcs.h"
#include "platform/Platform.h"

namespace velmora {

#ifndef VELMORA_SITE_HOST
// The site host can be set when building; otherwise this default is used.
#define VELMORA_SITE_HOST "www.velmora.example"
#endif
const char* const kSiteHost = VELMORA_SITE_HOST;

void ErrorBox(const std::string& text) {
  Sys().MessageBox(ForegroundOrDesktop(), text, "Error", kMbOk | kMbIconError);
}

WindowId ForegroundOrDesktop() {
  const WindowId window = Sys().ForegroundWindow();
  return window != 0 ? window : Sys().DesktopWindow();
}

void OpenDocument(const std::string& document) { RunDocument(document, "", "", false, false); }

bool RunDocument(const std::string& file, const std::string& parameters,
                 const std::string& directory, bool minimised, bool wait) {
  if (wait) return RunAndWait(file, parameters, directory, minimised);
  return ShellOpen(file, parameters, directory, minimised);
}

bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
               bool minimised) {
  const int32_t show = Iif(minimised, kShowMinimized, kShowNormal);
  // Only a shell result above 32 counts as started.
  return Sys().ShellOpen(ForegroundOrDesktop(), file, parameters, directory, show) > 32;
}

bool RunAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                bool minimised) {
  // The parameters follow the quoted file after one space, so empty parameters leave a trailing
  // blank.
  const std::string commandLine = QuotePath(file) + " " + parameters;
  // Without a given folder, the file's own folder is used: C:\Apps\tool.exe gives C:\Apps\, which
  // StripBackslash turns into C:\Apps.
  const std::string folder = directory.empty() ? StripBackslash(ExtractFileDir(file)) : directory;
  return Sys().RunAndWait(commandLine, folder, Iif(minimised, kShowMinimized, kShowNormal));
}

std::string QuotePath(const std::string& s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
  std::string t = s.substr(first, last - first);
  // A text already wrapped in double quotes is left as it is, even when it holds spaces.
  const bool quoted = t.size() >= 2 && t.front() == '"' && t.back() == '"';
  if (t.find(' ') != std::string::npos && !quoted) t = "\"" + t + "\"";
  return t;
}

std::string StripBackslash(const std::string& s) {
  const char delimiter = Sys().PathDelimiter();
  if (s.size() > 1 && s.back() == delimiter && s[s.size() - 2] != ':') return s.substr(0, s.size() - 1);
  return s;
}

std::string ExtractFileDir(const std::string& path) {
  const char delimiter = Sys().PathDelimiter();
  // A drive letter's colon ends the folder part on Windows only.
  const std::string stops = delimiter == '\\' ? std::string("\\:") : std::string(1, delimiter);
  const size_t at = path.find_last_of(stops);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string HomePageAddress() { return std::string("http://") + kSiteHost + "/software.html"; }
std::string ExtrasPageAddress() { return std::string("http://") + kSiteHost + "/domains1.html"; }
void OpenHomePage() { OpenDocument(HomePageAddress()); }
void OpenExtrasPage() { OpenDocument(ExtrasPageAddress()); }

}  // namespace velmora
