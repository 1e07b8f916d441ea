// Shell utilities: the error box, opening documents and web pages, starting programs, and the
// path texts they need.
#pragma once

#include <string>

#include "platform/System.h"

namespace velmora {

// A message box with the error icon and the caption "Error", owned by the foreground window.
void ErrorBox(const std::string& text);
// The foreground window, or the desktop window when there is none.
WindowId ForegroundOrDesktop();

// Opens a file or web address with the shell's default action; reports nothing.
void OpenDocument(const std::string& document);
// Starts a document through the shell, or as a process it waits for; true when it started.
bool RunDocument(const std::string& file, const std::string& parameters,
                 const std::string& directory, bool minimised, bool wait);
bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
               bool minimised);
bool RunAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                bool minimised);

// Trimmed of blanks and control characters, and in double quotes when it holds a space and is
// not quoted already.
std::string QuotePath(const std::string& s);
// Drops one trailing path delimiter, except from a drive root such as C:\ or from "/".
std::string StripBackslash(const std::string& s);
// The folder part of a file path, up to and including its last delimiter.
std::string ExtractFileDir(const std::string& path);

// The product's web pages.
extern const char* const kSiteHost;
std::string HomePageAddress();
std::string ExtrasPageAddress();
void OpenHomePage();
void OpenExtrasPage();

}  // namespace velmora
