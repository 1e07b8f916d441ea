#include "base/Basic.h"
#include "base/WinUtils.h"
#include "platform/Platform.h"
#include "show/CtlPopup.h"

namespace velmora {
namespace {

// The text up to the first bar, removed from `items` together with the bar; `missing` tells
// whether there was no bar.
std::string TakeField(std::string& items, bool& missing) {
  const size_t bar = items.find('|');
  missing = bar == std::string::npos;
  if (missing) {
    std::string rest = items;
    items.clear();
    return rest;
  }
  std::string field = items.substr(0, bar);
  items.erase(0, bar + 1);
  return field;
}

// Decimal digits with an optional sign; anything else reads as 0.
int32_t ReadId(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

void PopupAddItem(std::string& items, const std::string& text, int32_t id) {
  std::string clean;
  for (char c : text) {
    if (c != '|') clean += c;
  }
  items += clean + "|" + NumToStr(static_cast<int64_t>(id) + 100, 0) + "|";
}

int32_t PopupChoose(int32_t x, int32_t y, const std::string& items) {
  int32_t result = QUndefined;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  if (!Gui().GetCursorPos(cursorX, cursorY)) cursorX = cursorY = 0;
  if (x < 0) x = cursorX;
  if (y < 0) y = cursorY;

  std::unique_ptr<PopupMenu> menu = Gui().CreatePopupMenu();
  int32_t count = 0;
  std::string rest = items;
  while (!rest.empty()) {
    bool missing = false;
    std::string text = TakeField(rest, missing);
    if (missing) text.clear();  // a text without its bar is no entry
    if (text.empty()) continue;
    count++;
    bool unused = false;
    const int32_t id = ReadId(TakeField(rest, unused));
    menu->InsertItem(static_cast<uint32_t>(id), MenuItem{text, static_cast<uint32_t>(id), text == "-"});
  }
  if (count > 0) {
    const uint32_t chosen = menu->Track(x, y, ForegroundOrDesktop());
    result = chosen == 0 ? QUndefined : static_cast<int32_t>(chosen - 100u);
  }
  return result;
}

}  // namespace velmora
