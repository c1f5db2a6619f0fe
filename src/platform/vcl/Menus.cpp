// Menu items, menus, popup menus, the popup list and shortcut texts.
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <bitset>
#include <cctype>

#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

// Command numbers in use (1 .. 65535), so that a posted command finds exactly one item. Trivially
// destructible: items freed by the library's shutdown, after the statics' destructors have run at
// unload, still give their numbers back.
std::bitset<65536>& CommandsInUse() {
    static constinit std::bitset<65536> used;
    return used;
}

uint16_t AllocateCommand() {
    auto& used = CommandsInUse();
    static uint32_t next = 1;
    for (uint32_t n = 0; n < 65535; ++n) {
        // Scans from next and wraps within 1 to 65535, never yielding 0: with next at 65535, n = 0
        // gives 65535 and n = 1 gives 1.
        uint32_t c = (next + n - 1) % 65535 + 1;
        if (!used[c]) {
            used[c] = true;
            // The next search starts after this number, so a freed number is not handed out again
            // until the scan comes round to it.
            next = c % 65535 + 1;
            return uint16_t(c);
        }
    }
    return 0;  // all taken: the item cannot be chosen through a command
}

void FreeCommand(uint16_t C) {
    if (C) CommandsInUse()[C] = false;
}

// Searches depth first, testing an item before its children, and returns null when the branch has
// no match.
TMenuItem* FindInTree(TMenuItem* Item, uint16_t Command) {
    if (!Item) return nullptr;
    if (Item->Command() == Command) return Item;
    for (int32_t i = 0; i < Item->Count(); ++i)
        if (TMenuItem* f = FindInTree(Item->Items(i), Command)) return f;
    return nullptr;
}

}  // namespace

// ---- shortcuts and hot keys ----

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
    // The key must fit the low byte, the part ShortCutToText reads back as the key; a larger code
    // gives no shortcut.
    if (Key & 0xFF00) return scNone;
    TShortCut s = Key;
    if (Shift.Contains(ssShift)) s |= scShift;
    if (Shift.Contains(ssCtrl)) s |= scCtrl;
    if (Shift.Contains(ssAlt)) s |= scAlt;
    return s;
}

// Names the key from the low byte, then puts the modifiers in front in a fixed order: S with Ctrl
// and Shift gives "Shift+Ctrl+S".
std::string ShortCutToText(TShortCut Value) {
    uint16_t key = Value & 0xFF;
    std::string name;
    using namespace platform;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) name = std::string(1, char(key));
    else if (key >= VkF1 && key < VkF1 + 24) name = "F" + std::to_string(key - VkF1 + 1);
    else if (key >= VkNumpad0 && key <= VkNumpad0 + 9) name = "Num " + std::to_string(key - VkNumpad0);
    else switch (key) {
        case VkBack: name = "BkSp"; break;
        case VkTab: name = "Tab"; break;
        case VkReturn: name = "Enter"; break;
        case VkEscape: name = "Esc"; break;
        case VkSpace: name = "Space"; break;
        case VkPrior: name = "PgUp"; break;
        case VkNext: name = "PgDn"; break;
        case VkEnd: name = "End"; break;
        case VkHome: name = "Home"; break;
        case VkLeft: name = "Left"; break;
        case VkUp: name = "Up"; break;
        case VkRight: name = "Right"; break;
        case VkDown: name = "Down"; break;
        case VkInsert: name = "Ins"; break;
        case VkDelete: name = "Del"; break;
        case VkMultiply: name = "Num *"; break;
        case VkAdd: name = "Num +"; break;
        case VkSubtract: name = "Num -"; break;
        case VkDecimal: name = "Num Del"; break;
        case VkDivide: name = "Num /"; break;
        // A key without a name gives an empty text even when modifiers are set, so no bare "Ctrl+"
        // is ever returned.
        default: return "";
        }
    std::string text;
    if (Value & scShift) text += "Shift+";
    if (Value & scCtrl) text += "Ctrl+";
    if (Value & scAlt) text += "Alt+";
    return text + name;
}

// Drops hotkey marks and turns a doubled ampersand into one: "&File" gives "File" and "A && B"
// gives "A & B". A single ampersand at the end is dropped too.
std::string StripHotkey(const std::string& Caption) {
    std::string s;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            if (i + 1 < Caption.size() && Caption[i + 1] == '&') s += '&', ++i;
            continue;
        }
        s += Caption[i];
    }
    return s;
}

// Returns the upper-case character after the first single ampersand, or 0 when there is none. A
// doubled ampersand is skipped as a pair, so "A && E&xit" gives X.
char GetHotkey(const std::string& Caption) {
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&') continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast keeps bytes above 127 from reaching toupper as negative values, which it does
        // not accept.
        return char(std::toupper(uint8_t(Caption[i + 1])));
    }
    return 0;
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(AllocateCommand()) {}

// Leaves the parent's list first, so the parent keeps no pointer to a dead item, then frees the
// subitems and gives the command number back.
TMenuItem::~TMenuItem() {
    Destroying();
    if (FParent) FParent->Remove(this);
    Clear();
    FreeCommand(FCommand);
}

TMenuItem* TMenuItem::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[size_t(Index)];
}

// Ignores null and the item itself, and moves an item that already has a parent. The walk up the
// parents refuses an ancestor, since a cycle would make GetParentMenu and FindInTree run without
// end.
void TMenuItem::Insert(int32_t Index, TMenuItem* Item) {
    if (!Item || Item == this) return;
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == Item) throw EInvalidOperation("A menu item cannot be inserted into itself");
    if (Item->FParent) Item->FParent->Remove(Item);
    // Clamped only after the removal, because a move within the same parent shortens the list:
    // with three items, moving one to index 3 leaves a count of 2, so it goes in at 2.
    Index = std::clamp(Index, 0, Count());
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
}

// Detaches the item without freeing it. Items checks the index and throws before anything is
// changed.
void TMenuItem::Delete(int32_t Index) {
    TMenuItem* item = Items(Index);
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
}

// An item that is not a direct child is ignored.
void TMenuItem::Remove(TMenuItem* Item) {
    int32_t i = IndexOf(Item);
    if (i >= 0) Delete(i);
}

void TMenuItem::Clear() {
    while (!FItems.empty()) delete FItems.back();  // each takes itself out
}

int32_t TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int32_t(it - FItems.begin());
}

// Only the root item made by TMenu's constructor is given the menu pointer there, so an item at
// any depth climbs to its root to find it.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FMenu;
}

// Looks at direct children only and compares captions without hotkey marks or regard to case, so
// "open" finds "&Open".
TMenuItem* TMenuItem::Find(const std::string& ACaption) const {
    std::string want = StripHotkey(ACaption);
    for (TMenuItem* i : FItems)
        if (CompareText(StripHotkey(i->FCaption), want) == 0) return i;
    return nullptr;
}

void TMenuItem::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    // Checking a radio item unchecks its siblings of the same GroupIndex. Their fields are written
    // directly, and unchecking an item leaves the others as they are.
    if (Value && RadioItem && FParent)
        for (TMenuItem* s : FParent->FItems)
            if (s != this && s->RadioItem && s->GroupIndex == GroupIndex) s->FChecked = false;
}

// An auto-check radio item is checked by a click; another auto-check item toggles.
void TMenuItem::Click() {
    // The check state changes before OnClick runs, so the handler sees the new state.
    if (AutoCheck) SetChecked(RadioItem ? true : !FChecked);
    OnClick(this);
}

// ---- TMenu, TPopupMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>()) { FItems->FMenu = this; }

TMenu::~TMenu() {
    Destroying();
    // Frees the root item, whose destructor frees the rest of the tree.
    FItems.reset();
}

// Command 0 marks an item that got no number; without this test a search for 0 would find the
// first such item.
TMenuItem* TMenu::FindItem(uint16_t Command) const { return Command ? FindInTree(FItems.get(), Command) : nullptr; }

// Answers false when no item of this menu has the command. An exception from the click passes to
// the caller, unlike in TPopupList::WndProc.
bool TMenu::DispatchCommand(uint16_t Command) {
    TMenuItem* item = FindItem(Command);
    if (!item) return false;
    item->Click();
    return true;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {
    if (PopupList) PopupList->Add(this);
}

TPopupMenu::~TPopupMenu() {
    Destroying();
    // Withdraws the free notification, so the component does not keep a pointer to a menu that is
    // gone.
    SetPopupComponent(nullptr);
    if (PopupList) PopupList->Remove(this);
}

// Moves the free notification from the old component to the new one, so that Notification can
// clear the pointer when the component is freed first.
void TPopupMenu::SetPopupComponent(TComponent* Value) {
    if (Value == FPopupComponent) return;
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = Value;
    if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
    SetPopupPoint({X, Y});
    DoPopup(this);
}

// The click happens later, when the popup list's window receives the message. The message carries
// the number and not the pointer, so an item freed meanwhile is simply not found.
bool TPopupMenu::PostCommand(const TMenuItem* Item) {
    if (!Item || !Item->Command() || !PopupList || !PopupList->Window()) return false;
    return platform::PostMessage(PopupList->Window(), platform::MsgCommand, Item->Command(), 0);
}

// ---- TPopupList ----

TPopupList::TPopupList() { FWindow = platform::CreateMessageWindow("TPopupList", {this, &TPopupList::WndProc}); }

TPopupList::~TPopupList() {
    if (FWindow) platform::DestroyWindow(FWindow);
}

void TPopupList::Add(TPopupMenu* Menu) { FMenus.push_back(Menu); }

void TPopupList::Remove(TPopupMenu* Menu) {
    // Removing a menu that is not listed changes nothing.
    FMenus.erase(std::remove(FMenus.begin(), FMenus.end(), Menu), FMenus.end());
}

// Data is the list itself, as bound in the constructor. Messages other than commands get the
// default handling.
intptr_t TPopupList::WndProc(void* Data, const platform::TMessage& M) {
    auto* self = static_cast<TPopupList*>(Data);
    if (M.Msg != platform::MsgCommand) return platform::DefWindowProc(M);
    uint16_t command = uint16_t(M.WParam & 0xFFFF);
    // Walks a copy, so a click handler may create or free popup menus, which changes FMenus,
    // without disturbing this loop.
    for (TPopupMenu* menu : std::vector<TPopupMenu*>(self->FMenus))
        if (TMenuItem* item = menu->FindItem(command)) {
            try {
                item->Click();
            } catch (const std::exception& e) {
                // The exception ends here and does not reach the code that dispatches the message;
                // with no Application object it is dropped.
                if (Application) Application->HandleException(item, e);
            }
            return 0;
        }
    // A command that matches no item still counts as handled.
    return 0;
}

}  // namespace vcl
