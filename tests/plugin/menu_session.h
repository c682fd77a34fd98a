// The context menu as a person uses it: a right-click that chooses an item (the choice comes
// back as a posted WM_COMMAND, so messages are pumped after the click), and the shown menu as
// lines of text for comparing with a table.
#pragma once

#include <desktop.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host.h"

namespace plugintest {

// Ids of the menu's commands.
enum : UINT {
    kDithered = 1000,
    kPrivatePalette = 1001,
    kZoomOut = 1002,
    kAbout = 1003,
    kActualSize = 1004,
    kScaled = 1005,
    kFitToWindow = 1006,
    kViewImage = 1007,
    kSaveImageAs = 1008,
    kCopyImageLocation = 1009,
    kPrevPicture = 1011,
    kNextPicture = 1012,
    kRotate0 = 1013,
    kRotate90 = 1014,
    kRotate180 = 1015,
    kRotate270 = 1016,
    kReserved = 1017,
    kVerticalFlip = 1018,
    kBack = 1019,
    kForward = 1020,
};

// Right button down and up at (x, y), choosing `id` (0: the menu is dismissed); the menu shown,
// or null when none was.
inline const DeskTrackedMenu* RightClick(Host* host, UINT id = 0, int x = 5, int y = 5) {
    int before = desk_TrackedMenuCount();
    if (id) desk_QueueMenuChoice(id);
    host_Mouse(host, WM_RBUTTONDOWN, x, y, false, false);
    host_Mouse(host, WM_RBUTTONUP, x, y, false, false);
    host_Pump(host);
    return desk_TrackedMenuCount() > before ? desk_TrackedMenu(-1) : nullptr;
}

// One line per item, submenu items indented by two blanks: "----" for a separator, "> text"
// for a submenu, else the text, then " #id", " [x]" when checked and " [grey]" when greyed.
inline std::vector<std::string> MenuLines(const DeskTrackedMenu* menu) {
    std::vector<std::string> lines;
    if (!menu) return lines;
    for (const DeskMenuItem& item : menu->items) {
        std::string line(static_cast<size_t>(item.depth) * 2, ' ');
        if (item.flags & MF_SEPARATOR) {
            line += "----";
        } else if (item.flags & MF_POPUP) {
            line += "> " + item.text;
        } else {
            line += item.text + " #" + std::to_string(item.id);
            if (item.flags & MF_CHECKED) line += " [x]";
            if (item.flags & MF_GRAYED) line += " [grey]";
        }
        lines.push_back(line);
    }
    return lines;
}

// The texts of the items that carry `flag` (MF_CHECKED or MF_GRAYED), in menu order.
inline std::vector<std::string> ItemsWith(const DeskTrackedMenu* menu, UINT flag) {
    std::vector<std::string> texts;
    if (!menu) return texts;
    for (const DeskMenuItem& item : menu->items)
        if (!(item.flags & (MF_SEPARATOR | MF_POPUP)) && (item.flags & flag))
            texts.push_back(item.text);
    return texts;
}

inline bool HasSubmenu(const DeskTrackedMenu* menu, const std::string& text) {
    if (!menu) return false;
    return std::any_of(menu->items.begin(), menu->items.end(), [&](const DeskMenuItem& item) {
        return (item.flags & MF_POPUP) && item.text == text;
    });
}

}  // namespace plugintest
