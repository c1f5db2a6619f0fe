// The host's menu navigation commands as keys for the kit's open popup menu.
#include "controls/QuickPopup.h"
#include "platform/Windows.h"
#include "plugsdk/QP_EditorPlug.h"

namespace plugsdk {

intptr_t HostMenuCommand(intptr_t Command, intptr_t Value) {
    controls::TQuickPopupMenu* menu = controls::TQuickPopupMenu::OpenMenu();
    if (!menu) return 0;
    uint16_t key = 0;
    switch (Command) {
    // Steps: the sign of the value gives the direction, 0 gives nothing.
    case 0:
    case 1:
    case 3:
    case 7: key = Value > 0 ? platform::VkDown : Value < 0 ? platform::VkUp : 0; break;
    // Buttons: only a press (a positive value) makes the key.
    case 10: key = platform::VkReturn; break;
    case 11: key = platform::VkEscape; break;
    case 13:
    case 40: key = platform::VkUp; break;
    case 14:
    case 41: key = platform::VkDown; break;
    case 42: key = platform::VkLeft; break;
    case 43: key = platform::VkRight; break;
    default: return 0;
    }
    const bool step = Command == 0 || Command == 1 || Command == 3 || Command == 7;
    if (key && (step || Value > 0)) menu->KeyDown(key);
    return 1;
}

}  // namespace plugsdk
