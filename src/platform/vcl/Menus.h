#pragma once
// Menus: TMenuItem (a tree of items, each with a caption, check state, shortcut and click event),
// TMenu and TPopupMenu (the base the kit's popup menu replaces with its own windows), and the
// popup list, the hidden window to which a chosen item's command message is posted so that the
// item is clicked from the message loop, after the menu has closed. An item frees its children;
// a menu frees its item tree. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TMenu;

// A key with modifiers: virtual-key code in the low byte, scShift / scCtrl / scAlt above it.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
// "Ctrl+Shift+R", "F3", "Del"; "" for none.
std::string ShortCutToText(TShortCut Value);
// The caption without "&" markers ("&&" is a literal "&").
std::string StripHotkey(const std::string& Caption);
// The character after the first single "&", upper-cased; 0 when there is none.
char GetHotkey(const std::string& Caption);

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
enum TOwnerDrawStateMember { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
using TOwnerDrawState = TSet<TOwnerDrawStateMember>;
using TMenuDrawItemEvent = TEvent<TObject*, TCanvas*, TRect, bool /*Selected*/>;
using TAdvancedMenuDrawItemEvent = TEvent<TObject*, TCanvas*, TRect, TOwnerDrawState>;
using TMenuMeasureItemEvent = TEvent<TObject*, TCanvas*, int32_t& /*Width*/, int32_t& /*Height*/>;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner = nullptr);
    ~TMenuItem() override;

    // Children. Add and Insert take the item from any parent it had; Delete and Remove take it
    // out without freeing it (its Owner, or the caller, frees it); `delete` frees an item and
    // takes it out of its parent; Clear frees all children.
    int32_t Count() const { return int32_t(FItems.size()); }
    TMenuItem* Items(int32_t Index) const;
    void Add(TMenuItem* Item) { Insert(Count(), Item); }
    void Insert(int32_t Index, TMenuItem* Item);
    void Delete(int32_t Index);
    void Remove(TMenuItem* Item);
    void Clear();
    int32_t IndexOf(const TMenuItem* Item) const;
    TMenuItem* Parent() const { return FParent; }
    int32_t MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
    // The menu the tree belongs to (through the root item), or none.
    TMenu* GetParentMenu() const;
    // The first child whose caption without "&" equals Caption's (letter case ignored).
    TMenuItem* Find(const std::string& ACaption) const;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    bool IsLine() const { return FCaption == "-"; }
    bool Checked() const { return FChecked; }
    // A radio item checked unchecks the radio items of its group among its siblings.
    void SetChecked(bool Value);
    bool Enabled = true;
    bool Visible = true;
    bool Default = false;
    bool RadioItem = false;
    bool AutoCheck = false;
    uint8_t GroupIndex = 0;
    TMenuBreak Break = mbNone;
    TShortCut ShortCut = scNone;
    int32_t ImageIndex = -1;
    std::string Hint;
    int32_t HelpContext = 0;
    // The item's command number: unique in the process while the item lives (1 .. 65535).
    uint16_t Command() const { return FCommand; }

    // Toggles an AutoCheck item, then fires OnClick.
    virtual void Click();
    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

private:
    friend class TMenu;
    std::vector<TMenuItem*> FItems;  // owned through the tree (freed with this item)
    TMenuItem* FParent = nullptr;    // not owned
    TMenu* FMenu = nullptr;          // set on a menu's root item
    std::string FCaption;
    bool FChecked = false;
    uint16_t FCommand = 0;
};

enum TMenuAutoFlag : uint8_t { maAutomatic, maManual, maParent };

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner = nullptr);
    ~TMenu() override;
    TMenuItem* Items() const { return FItems.get(); }
    // The item of the tree with this command number, or none.
    TMenuItem* FindItem(uint16_t Command) const;
    // Clicks the item with that command; false when the tree has none.
    bool DispatchCommand(uint16_t Command);
    TMenuAutoFlag AutoHotkeys = maAutomatic;
    TMenuAutoFlag AutoLineReduction = maAutomatic;

private:
    std::unique_ptr<TMenuItem> FItems;
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

// A menu opened at a screen point. This platform has no system menus: Popup fires OnPopup and
// records the point and the opening control; the kit's popup menu overrides it and opens its own
// windows. A chosen item is clicked through the popup list (PostCommand).
class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner = nullptr);
    ~TPopupMenu() override;
    virtual void Popup(int32_t X, int32_t Y);
    TPoint PopupPoint() const { return FPopupPoint; }
    // The control the menu was opened for (set before Popup by context-menu routing); not owned,
    // cleared when it goes.
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value);
    TPopupAlignment Alignment = paLeft;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    // Posts Item's command to the popup list's window; its dispatch clicks the item.
    static bool PostCommand(const TMenuItem* Item);

protected:
    virtual void DoPopup(TObject* Sender) { OnPopup(Sender); }
    void SetPopupPoint(TPoint P) { FPopupPoint = P; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TPoint FPopupPoint;
    TComponent* FPopupComponent = nullptr;
};

// The popup menus of the process and the message-only window that dispatches their commands.
class TPopupList {
public:
    TPopupList();
    ~TPopupList();
    TWindowHandle Window() const { return FWindow; }
    void Add(TPopupMenu* Menu);
    void Remove(TPopupMenu* Menu);
    int32_t Count() const { return int32_t(FMenus.size()); }

private:
    static intptr_t WndProc(void* Data, const platform::TMessage& M);
    std::vector<TPopupMenu*> FMenus;  // not owned
    TWindowHandle FWindow = 0;
};

// Made by InitVcl, freed by FinalizeVcl.
extern TPopupList* PopupList;

}  // namespace vcl
