// PopupChoose's item-string parser on any string, the fake menu dismissed or answered with one
// of the entries it was shown.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "show/CtlPopup.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::FakePlatform& p = fuzz::Platform();
  {
    fuzz::TablesUnchanged unchanged;
    const std::string items(reinterpret_cast<const char*>(data), size);
    // Dismissed: nothing chosen, whatever the string holds.
    p.gui.DismissMenu();
    if (PopupChoose(10, 10, items) != QUndefined) fuzz::Fail("a dismissed menu returned a choice");
    const bool shown = !p.gui.menus.empty();
    size_t entries = 0;
    uint32_t firstId = 0;
    if (shown) {
      entries = p.gui.menus.back().items.size();
      if (entries == 0) fuzz::Fail("a menu was shown without entries");
      for (const MenuItem& item : p.gui.menus.back().items) {
        if (item.text.empty() || item.text.find('|') != std::string::npos) fuzz::Fail("an entry's text holds a bar or nothing");
        if (item.separator != (item.text == "-")) fuzz::Fail("a separator is not \"-\"");
      }
      firstId = p.gui.menus.back().items.front().id;
    }
    // Answered with the first entry shown: its id less 100 comes back, or nothing for id 0.
    p.gui.menuAnswers.clear();
    p.gui.menuAnswers.push_back([](const std::vector<MenuItem>& shownItems) -> uint32_t {
      return shownItems.empty() ? 0 : shownItems.front().id;
    });
    const int32_t chosen = PopupChoose(-1, -1, items);
    if (!shown && chosen != QUndefined) fuzz::Fail("a choice without a menu");
    if (shown) {
      const int32_t expected = firstId == 0 ? QUndefined : static_cast<int32_t>(firstId - 100u);
      if (chosen != expected) fuzz::Fail("the chosen entry's id does not come back less 100");
    }
    // PopupAddItem's strings parse back to their entries.
    std::string built;
    PopupAddItem(built, items, static_cast<int32_t>(size));
    p.gui.menuAnswers.clear();
    p.gui.DismissMenu();
    p.gui.menus.clear();
    PopupChoose(0, 0, built);
    std::string clean;
    for (char c : items) {
      if (c != '|') clean += c;
    }
    // An empty text is no entry: the id after it is then read as the text of one, without id.
    const std::string text = clean.empty() ? std::to_string(size + 100) : clean;
    const uint32_t id = clean.empty() ? 0u : static_cast<uint32_t>(size + 100);
    if (p.gui.menus.size() != 1 || p.gui.menus[0].items.size() != 1) fuzz::Fail("an added entry does not parse back");
    if (p.gui.menus[0].items[0].text != text || p.gui.menus[0].items[0].id != id) fuzz::Fail("an added entry parses back changed");
  }
  fuzz::ForgetLogs();
  return 0;
}
