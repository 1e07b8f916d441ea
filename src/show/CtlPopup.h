// Popup menus built from one item string: "text|id+100|text|id+100|...", where "-" makes a
// separator.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Appends an entry; bars in the text are removed.
void PopupAddItem(std::string& items, const std::string& text, int32_t id);
// Shows the menu with its top-left corner at (x, y) (a negative value: the cursor's) and
// returns the chosen entry's id, or QUndefined when nothing was chosen or there is no entry.
int32_t PopupChoose(int32_t x, int32_t y, const std::string& items);

}  // namespace velmora
