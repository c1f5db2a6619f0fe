// The popup menu: opening levels, the modal loop, mouse and keys, choosing, closing.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "controls/QuickPopup.h"
#include "controls/QuickSelector.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "platform/vcl/Forms.h"

namespace controls {

namespace {

// Popup sets this before the first level opens. CloseMenu, the destructor and the end of Popup
// clear it, and only while it still points at their own menu, so a menu opened in the meantime
// keeps its place.
TQuickPopupMenu* OpenOne = nullptr;  // the kit menu open now; not owned

using namespace platform;

bool IsClientMouse(uint32_t Msg) { return Msg >= MsgMouseFirst && Msg <= MsgMouseLast; }
bool IsNcMouse(uint32_t Msg) { return Msg >= MsgNcMouseMove && Msg <= MsgNcXButtonDblClk; }
bool IsKeyMessage(uint32_t Msg) { return Msg >= MsgKeyDown && Msg <= MsgSysChar; }

enum class TMouseKind { Move, Down, Up, Double, Wheel, Other };

// Button is preset to left, so moves, wheel messages and the X buttons report mbLeft. The
// horizontal wheel has no case here and comes out as Other.
TMouseKind KindOf(uint32_t Msg, vcl::TMouseButton& Button) {
    Button = vcl::mbLeft;
    switch (Msg) {
    case MsgMouseMove:
    case MsgNcMouseMove: return TMouseKind::Move;
    case MsgMouseWheel: return TMouseKind::Wheel;
    case MsgRButtonDown:
    case MsgNcRButtonDown: Button = vcl::mbRight; return TMouseKind::Down;
    case MsgMButtonDown:
    case MsgNcMButtonDown: Button = vcl::mbMiddle; return TMouseKind::Down;
    case MsgLButtonDown:
    case MsgNcLButtonDown:
    case MsgXButtonDown:
    case MsgNcXButtonDown: return TMouseKind::Down;
    case MsgRButtonUp:
    case MsgNcRButtonUp: Button = vcl::mbRight; return TMouseKind::Up;
    case MsgMButtonUp:
    case MsgNcMButtonUp: Button = vcl::mbMiddle; return TMouseKind::Up;
    case MsgLButtonUp:
    case MsgNcLButtonUp:
    case MsgXButtonUp:
    case MsgNcXButtonUp: return TMouseKind::Up;
    case MsgRButtonDblClk:
    case MsgNcRButtonDblClk: Button = vcl::mbRight; return TMouseKind::Double;
    case MsgLButtonDblClk:
    case MsgNcLButtonDblClk:
    case MsgMButtonDblClk:
    case MsgNcMButtonDblClk:
    case MsgXButtonDblClk:
    case MsgNcXButtonDblClk: return TMouseKind::Double;
    default: return TMouseKind::Other;
    }
}

// Compares handles exactly, so a child window such as a scroll bar does not count as a menu
// window. Levels without an allocated handle are skipped.
bool IsMenuWindow(TWindowHandle H) {
    if (!OpenOne || !H) return false;
    for (int32_t i = 0; i < OpenOne->WindowCount(); ++i)
        if (OpenOne->Windows(i)->HandleAllocated() && OpenOne->Windows(i)->WindowHandle() == H) return true;
    return false;
}

}  // namespace

// FAlive is shared so that it can outlive the menu. Code that calls handlers keeps its own copy
// and tests it afterwards, because a handler may delete the menu, and then no member may be read.
TQuickPopupMenu::TQuickPopupMenu(vcl::TComponent* AOwner)
    : vcl::TPopupMenu(AOwner), FAlive(std::make_shared<bool>(true)) {}

TQuickPopupMenu::~TQuickPopupMenu() {
    Destroying();
    *FAlive = false;
    // The handlers are emptied before CloseMenu, which would otherwise call them with a
    // half-destroyed menu.
    OnCloseWindow = {}, OnCloseMenu = {}, OnSelectItem = {};
    CloseMenu();
    // If levels are open, CloseMenu returns after closing the deepest one, because the alive flag
    // is already false. The remaining levels, the registration, the hooks and the timer are
    // therefore dropped here.
    FWindows.clear();
    if (OpenOne == this) OpenOne = nullptr;
    RemoveHooks();
    FTimer.reset();
}

TQuickPopupMenu* TQuickPopupMenu::OpenMenu() { return OpenOne; }

void TQuickPopupMenu::CloseOpenMenu() {
    if (OpenOne) OpenOne->CloseMenu();
}

void TQuickPopupMenu::CloseOpenMenuIfClickAnyOutside() {
    if (OpenOne && OpenOne->Options.Contains(poClickAnyOutside)) OpenOne->CloseMenu();
}

// Searches from the deepest level back, so where a submenu overlaps its parent the submenu wins.
TQuickPopupMenuWindow* TQuickPopupMenu::WindowAt(TPoint Screen) {
    if (!OpenOne) return nullptr;
    for (int32_t i = OpenOne->WindowCount() - 1; i >= 0; --i) {
        TQuickPopupMenuWindow* w = OpenOne->Windows(i);
        if (w->HandleAllocated() && PointIn(GetWindowRect(w->WindowHandle()), Screen)) return w;
    }
    return nullptr;
}

void TQuickPopupMenu::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    // The control the menu is open for goes: the menu closes with it.
    const bool forComponent = Operation == vcl::opRemove && AComponent && AComponent == PopupComponent();
    // The comparison above comes first because the base class may clear PopupComponent during this
    // call.
    vcl::TPopupMenu::Notification(AComponent, Operation);
    if (forComponent && FOpen) CloseMenu();
}

// Modal: once a level is open, the call returns only after the menu has closed or been destroyed.
// Another open menu is closed first, and a second call while this menu still has levels does
// nothing.
void TQuickPopupMenu::Popup(int32_t X, int32_t Y) {
    if (OpenOne && OpenOne != this) OpenOne->CloseMenu();
    if (!FWindows.empty()) return;
    const std::shared_ptr<bool> alive = FAlive;
    SetPopupPoint({X, Y});
    EnsureSharedMenuProp();
    FTimer = std::make_unique<uikit::TQuickTimer>();
    FTimer->OnTimer = vcl::TNotifyEvent::Of<&TQuickPopupMenu::SubmenuTimerTick>(this);
    // The popup handler runs before any item is looked at, so it can still fill or change the
    // items. It may also delete the menu, hence the test that follows.
    DoPopup(this);
    if (!*alive) return;
    if (HighVisibility)
        for (int32_t i = 0; i < Items()->Count(); ++i) {
            // In high visibility mode the caption doubles as a missing hint: "&Open" gives the
            // hint "Open". Separators, one-character captions and items with a hint of their own
            // are left alone.
            vcl::TMenuItem* it = Items()->Items(i);
            if (it->Enabled && it->Visible && it->Hint.empty() && it->Caption().size() > 1 && it->Caption()[0] != '-')
                it->Hint = vcl::StripHotkey(it->Caption());
        }
    const vcl::TCursor cursor = vcl::Screen ? vcl::Screen->Cursor() : vcl::crDefault;
    if (vcl::Screen) vcl::Screen->SetCursor(vcl::crArrow);
    OpenOne = this;
    // Must be set before OpenLevel: OpenSubmenu refuses to work on a menu that is not open, and
    // CloseMenu uses the flag to decide whether the closing events are due.
    FOpen = true;
    FRootItem = Items();
    FPressInside = false;
    const TIntPoint c = GetCursorPos();
    FOpenPos = {c.X, c.Y};
    if (OpenLevel(Items(), X, Y, 0) && *alive && FOpen) {
        // If some window holds the mouse capture, it moves to the root level; otherwise that
        // window would go on receiving the mouse messages meant for the menu.
        if (GetCapture() && !FWindows.empty()) SetCapture(FWindows.front()->WindowHandle());
        // Messages sent straight to a window procedure do not come out of the queue, so RunLoop
        // cannot see them; this hook does.
        FCallHook = SetWindowsHook(THookKind::CallWndProc, {this, &TQuickPopupMenu::CallWndHook});
        FMouseHook = SetWindowsHook(THookKind::Mouse, {this, &TQuickPopupMenu::MouseHook});
        RunLoop(alive);
    } else if (*alive) {
        // Reached, for example, when no item is visible. The state is reset directly, because
        // CloseMenu would raise the closing events for a menu that was not shown.
        FOpen = false;
        FWindows.clear();
    }
    if (!*alive) return;
    // CloseMenu has usually done this already. Repeating it is harmless, since RemoveHooks zeroes
    // the handles.
    RemoveHooks();
    FTimer.reset();
    if (OpenOne == this) OpenOne = nullptr;
    if (vcl::Screen) vcl::Screen->SetCursor(cursor);
}

// Opens one level for the children of Item and appends it to FWindows. False means that no window
// was opened or that a handler closed or deleted the menu along the way.
bool TQuickPopupMenu::OpenLevel(vcl::TMenuItem* Item, int32_t X, int32_t Y, int32_t Level) {
    const std::shared_ptr<bool> alive = FAlive;
    if (Level > 0) {
        // The parent item's OnClick runs before its children are counted, so a handler can build
        // the submenu at this moment.
        Item->OnClick(Item);
        if (!*alive || !FOpen) return false;
    }
    bool any = false;
    for (int32_t i = 0; i < Item->Count() && !any; ++i) any = Item->Items(i)->Visible;
    if (!any) return false;
    // A submenu takes the look of its parent level, including changes made to that level's Prop.
    // The reference survives the push_back below because the windows are held by pointer and do
    // not move when the vector grows.
    const TQuickMenuProp& look = Level == 0 || FWindows.empty() ? SharedMenuProp() : FWindows.back()->Prop;
    FWindows.push_back(std::make_unique<TQuickPopupMenuWindow>(this, Item, Level, look));
    TQuickPopupMenuWindow* w = FWindows.back().get();
    // The handler may adjust Prop before colour and layout are taken from it. It may also close
    // the menu, so the window must be checked before w is used again.
    OnOpenWindow(this, w);
    if (!*alive || FWindows.empty() || FWindows.back().get() != w) return false;
    w->SetColor(vcl::TColor(w->Prop.BackColor));

    const int32_t bw = w->Prop.BorderWidth;
    TMonitorInfo mi;
    // The monitor is chosen from the point where the menu was opened, not from X and Y, so every
    // level is laid out in the same work area.
    GetMonitorInfo(MonitorFromPoint({PopupPoint().X + bw, PopupPoint().Y + bw}, true), mi);
    w->LayOut(X, Y, mi.WorkArea);
    if (Level > 0 && FWindows.size() >= 2) {
        // A submenu that would cover the item it came from goes to the other side.
        TQuickPopupMenuWindow* parent = FWindows[FWindows.size() - 2].get();
        TRect item = parent->RowRect(parent->SubOpen);
        item = MovedRect(item, parent->Left(), parent->Top());
        // The row is shrunk by the border width, so a submenu that only touches or slightly
        // overlaps its edge does not count as covering it.
        item = {item.Left + bw, item.Top + bw, item.Right - bw, item.Bottom - bw};
        if (!IntersectRects(item, w->BoundsRect()).Empty()) {
            // With a row from 1700 to 1898, a border of 2 and a submenu 200 wide opening to the
            // right, the shrunk row starts at 1702 and x is 1702 - 2 - 200 = 1500. The submenu
            // then ends at 1700, where the row begins. The clamp applies the left limit last, so
            // the left edge stays in view even if the window is too wide.
            const int32_t x = w->Prop.OpenLeft ? item.Right + bw : item.Left - bw - w->Width();
            w->SetBounds(std::max(mi.WorkArea.Left + 1, std::min(x, mi.WorkArea.Right - 1 - w->Width())), w->Top(),
                         w->Width(), w->Height());
            w->Prop.OpenLeft = !w->Prop.OpenLeft;
        }
    }
    w->Slide = uikit::FancyAnimations > 2 ? 1.0f : 0.0f;
    w->TargetOpacity = w->CurrentOpacity = w->Prop.Opacity;
    w->SetAlpha(uint8_t(w->Prop.Opacity));
    // The new level must be active before UpdateOpacities, which dims the levels above the active
    // one.
    FActive = w;
    UpdateOpacities();
    w->SetVisible(true);  // shown without taking the activation
    if (!*alive) return false;
    if (w->Slide > 0) w->StartAnimation();
    if (Level == 0) {
        const TIntPoint c = GetCursorPos();
        FOpenPos = {c.X, c.Y};
        const bool inside = PointIn(GetWindowRect(w->WindowHandle()), c);
        // Remembers that the button which opened the menu may still be down. A left button counts
        // only with the pointer inside the window. HandleMouse uses this to ignore the matching
        // right release.
        FButtonHeld = GetAsyncKeyState(VkRButton) < 0 || (GetAsyncKeyState(VkLButton) < 0 && inside);
    }
    // The default item, else the checked one of an all-radio menu, starts highlighted.
    int32_t start = -1;
    // Only rows of kind Item decide this, so separators between radio items do not matter.
    bool allRadio = !w->Rows.empty();
    for (size_t i = 0; i < w->Rows.size(); ++i) {
        const TMenuRow& r = w->Rows[i];
        if (r.Item->Default && r.Selectable && start < 0) start = int32_t(i);
        if (r.Kind == TMenuRowKind::Item && !r.Item->RadioItem) allRadio = false;
    }
    if (start < 0 && allRadio)
        for (size_t i = 0; i < w->Rows.size() && start < 0; ++i)
            if (w->Rows[i].Item->Checked() && w->Rows[i].Selectable) start = int32_t(i);
    if (start >= 0) {
        w->SetHighlight(start);
        // Opens the next level at once, through OpenLevel again, so a chain of default items
        // unfolds in one go.
        if (w->Rows[size_t(start)].HasChildren) OpenSubmenu(w, start);
    }
    return *alive;
}

void TQuickPopupMenu::RemoveHooks() {
    if (FCallHook) UnhookWindowsHook(FCallHook);
    if (FMouseHook) UnhookWindowsHook(FMouseHook);
    FCallHook = FMouseHook = 0;
}

// Closes the menu when the application loses activation (WParam 0) or when a press lands on the
// frame of a window outside the menu.
bool TQuickPopupMenu::CallWndHook(void* Data, const TMessage& M) {
    auto* self = static_cast<TQuickPopupMenu*>(Data);
    const bool ncPress = M.Msg == MsgNcLButtonDown || M.Msg == MsgNcRButtonDown || M.Msg == MsgNcMButtonDown;
    if (((M.Msg == MsgActivateApp && M.WParam == 0) || (ncPress && !IsMenuWindow(M.Window))) && self->FOpen)
        self->CloseMenu();
    return false;
}

bool TQuickPopupMenu::MouseHook(void* Data, const TMessage& M) {
    auto* self = static_cast<TQuickPopupMenu*>(Data);
    const bool ncPress = M.Msg == MsgNcLButtonDown || M.Msg == MsgNcRButtonDown || M.Msg == MsgNcMButtonDown;
    if (ncPress && self->FOpen && !IsMenuWindow(M.Window)) self->CloseMenu();
    return false;
}

// The menu's own loop: what the platform's loop would do, with mouse and key messages taken
// first. When the queue runs dry the application's idle pass runs (the tool's scripts and the
// tests drive the open menu from there) and the loop then waits for the next message.
void TQuickPopupMenu::RunLoop(const std::shared_ptr<bool>& Alive) {
    // Alive is tested before FOpen, because FOpen is a member and cannot be read once the menu is
    // deleted.
    while (*Alive && FOpen) {
        if (HandleNext(Alive)) continue;
        const bool done = vcl::Application ? vcl::Application->Idle() : true;
        if (!*Alive || !FOpen) break;
        TMessage m;
        // The peek leaves the message in the queue for the next HandleNext. The loop sleeps only
        // if the idle pass is done and posted nothing.
        if (done && !PeekMessage(m, 0, 0, 0, false)) WaitMessage(-1);
    }
}

// Takes one message from the queue. True means that a message was taken, even if handling it
// closed or deleted the menu; false means the queue was empty.
bool TQuickPopupMenu::HandleNext(const std::shared_ptr<bool>& Alive) {
    TMessage m;
    if (!PeekMessage(m, 0, 0, 0, true)) return false;
    if (m.Msg == MsgQuit && m.Window == 0) {
        CloseMenu();
        // The quit message has been removed from the queue, so it is posted again for the
        // application's main loop to end on.
        PostQuitMessage(int32_t(m.WParam));
        return true;
    }
    if ((IsClientMouse(m.Msg) || IsNcMouse(m.Msg)) && HandleMouse(m)) return true;
    if (!*Alive) return true;
    if (IsKeyMessage(m.Msg) && HandleKeyMessage(m)) return true;
    if (!*Alive) return true;
    DispatchMessage(m);
    return true;
}

// Works off the queue without waiting. OpenOne is read afresh on each turn because a message can
// close the menu or put another in its place.
void TQuickPopupMenu::ProcessOpenMenuMessages() {
    while (TQuickPopupMenu* menu = OpenOne) {
        const std::shared_ptr<bool> alive = menu->FAlive;
        if (!menu->HandleNext(alive)) break;
    }
}

// True means the message is used up; on false HandleNext dispatches it to its window.
bool TQuickPopupMenu::HandleMouse(const TMessage& M) {
    // Children of menu windows (the scroll bar) take their own input.
    const TWindowHandle parent = M.Window ? GetParent(M.Window) : 0;
    if (parent && IsMenuWindow(GetTopLevel(M.Window)) && M.Window != GetTopLevel(M.Window)) return false;
    vcl::TMouseButton button;
    const TMouseKind kind = KindOf(M.Msg, button);
    // Non-client and wheel messages carry screen coordinates. The others are relative to M.Window
    // and must be converted before levels are compared.
    const bool screenPoint = IsNcMouse(M.Msg) || M.Msg == MsgMouseWheel || M.Msg == MsgMouseHWheel;
    TIntPoint p{PointParamX(M.LParam), PointParamY(M.LParam)};
    if (!screenPoint) p = ClientToScreen(M.Window, p);
    // The level is found by position, not by M.Window: under capture, messages go to the root
    // window while the pointer is over another level.
    TQuickPopupMenuWindow* w = WindowAt({p.X, p.Y});
    const bool forMenu = IsMenuWindow(M.Window);
    const std::shared_ptr<bool> alive = FAlive;
    switch (kind) {
    case TMouseKind::Move:
        // Moving more than 16 pixels turns the opening press into a drag, whose release may choose
        // a row. From 100, 116 still counts as held and 117 does not.
        if (FButtonHeld && (std::abs(p.X - FOpenPos.X) > 16 || std::abs(p.Y - FOpenPos.Y) > 16)) FButtonHeld = false;
        if (w) {
            const TIntPoint c = ScreenToClient(w->WindowHandle(), p);
            RowHovered(w, w->RowAt({c.X, c.Y}));
            return true;
        }
        return forMenu;
    case TMouseKind::Down:
        if (w) {
            FPressInside = true;
            return true;
        }
        {
            // A press outside closes the menu and goes on to the window below, unless eaten.
            vcl::TControl* opener = dynamic_cast<vcl::TControl*>(PopupComponent());
            // Opener and window are looked up before CloseMenu, after which the menu may be gone.
            const TWindowHandle below = WindowFromPoint(p.X, p.Y);
            bool eat = Options.Contains(poEatClicks);
            if (!eat && opener && !Options.Contains(poClickAnyOutside)) {
                const vcl::TControl* hit = vcl::FindDragTarget({p.X, p.Y}, true);
                // A press on the control that opened the menu only closes it and is not passed on
                // to that control.
                eat = hit == opener;
            }
            CloseMenu();
            if (!*alive) return true;
            if (eat) return true;
            // The message was addressed to a menu window, so dispatching it would not reach the
            // window under the pointer. That window gets a move and then the press, in its own
            // client coordinates; a non-client press keeps its original point.
            if (forMenu && below) {
                const TIntPoint c = ScreenToClient(below, p);
                PostMessage(below, MsgMouseMove, 0, MakePointParam(c.X, c.Y));
                PostMessage(below, M.Msg, M.WParam, IsNcMouse(M.Msg) ? M.LParam : MakePointParam(c.X, c.Y));
                return true;
            }
            return false;
        }
    case TMouseKind::Up:
    case TMouseKind::Double:
        if (w) {
            if (kind == TMouseKind::Up && FButtonHeld && button == vcl::mbRight) {
                FButtonHeld = false;  // the release of the button that opened the menu
                return true;
            }
            FButtonHeld = false;
            const TIntPoint c = ScreenToClient(w->WindowHandle(), p);
            const int32_t row = w->RowAt({c.X, c.Y});
            if (row >= 0) ChooseRow(w, row, button, kind == TMouseKind::Double);
            return true;
        }
        // A release outside counts only after a press inside. The release of the click that opened
        // the menu may also arrive outside, and it leaves the menu open.
        if (FPressInside || kind == TMouseKind::Double) CloseMenu();
        FButtonHeld = false;
        return forMenu;
    case TMouseKind::Wheel: {
        if (!Options.Contains(poScrollOnMouseWheel) || FWindows.empty()) return forMenu;
        const int32_t delta = WheelDeltaOf(M.WParam);
        // Each wheel message moves the highlight one row, whatever the size of the delta.
        KeyDown(delta > 0 ? VkUp : VkDown);
        if (!*alive || FWindows.empty()) return true;
        TQuickPopupMenuWindow* d = FWindows.back().get();
        if (d->Highlight < 0) return true;
        // The pointer goes onto the newly highlighted row.
        const TRect r = d->RowRect(d->Highlight);
        const TIntPoint cur = ScreenToClient(d->WindowHandle(), GetCursorPos());
        // The pointer keeps its x if that lies within the row, else it goes to three quarters of
        // the width: 150 in a row from 0 to 200. The move that follows then hovers the row already
        // highlighted and changes nothing.
        const int32_t x = cur.X >= r.Left + 4 && cur.X < r.Right - 5 ? cur.X : r.Left + (r.Right - r.Left) * 3 / 4;
        const TIntPoint s = ClientToScreen(d->WindowHandle(), {x, (r.Top + r.Bottom) / 2});
        SetPhysicalCursorPos(s.X, s.Y);
        return true;
    }
    default: return forMenu;
    }
}

// Uses up every key message, so none reaches the focused window while the menu is open. Numpad
// digits become plain digits so they work as accelerators. Pressing Alt does nothing; releasing it
// closes the menu.
bool TQuickPopupMenu::HandleKeyMessage(const TMessage& M) {
    switch (M.Msg) {
    case MsgKeyDown:
    case MsgSysKeyDown: {
        uint16_t key = uint16_t(M.WParam);
        if (key >= VkNumpad0 && key <= VkNumpad0 + 9) key = uint16_t(Vk0 + (key - VkNumpad0));
        if (key == VkMenu || key == VkLMenu || key == VkRMenu) return true;
        KeyDown(key);
        return true;
    }
    case MsgKeyUp:
    case MsgSysKeyUp:
        if (M.WParam == VkMenu || M.WParam == VkLMenu || M.WParam == VkRMenu) CloseMenu();
        return true;
    default: return true;  // characters: the keys above stand for them
    }
}

// Keys act on the deepest level, wherever the pointer is. False is returned only if no level is
// open.
bool TQuickPopupMenu::KeyDown(uint16_t Key) {
    if (FWindows.empty()) return false;
    TQuickPopupMenuWindow* w = FWindows.back().get();
    FActive = w;
    const int32_t n = int32_t(w->Rows.size());
    switch (Key) {
    case VkReturn:
        if (w->Highlight >= 0) ChooseRow(w, w->Highlight, vcl::mbLeft, false);
        return true;
    case VkEscape:
    // Closes just the deepest level; when that is the root, the whole menu closes.
    case VkF3: CloseMenu(w); return true;
    case VkUp: MoveHighlight(w, -1, true); return true;
    case VkDown: MoveHighlight(w, 1, true); return true;
    case VkPrior: MoveHighlight(w, -8, false); return true;
    case VkNext: MoveHighlight(w, 8, false); return true;
    case VkHome:
    case VkEnd:
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = Key == VkHome ? k : n - 1 - k;
            if (w->Rows[size_t(i)].Selectable) {
                w->SetHighlight(i);
                w->ScrollToRow(i);
                break;
            }
        }
        return true;
    case VkLeft:
    case VkRight: {
        const bool right = Key == VkRight;
        const int32_t hl = w->Highlight;
        if (right && hl >= 0 && w->Rows[size_t(hl)].HasChildren) {
            OpenSubmenu(w, hl);
            if (*FAlive && FWindows.size() > 0 && FWindows.back().get() != w) {
                TQuickPopupMenuWindow* sub = FWindows.back().get();
                // A submenu opened by key gets its first selectable row highlighted, unless
                // OpenLevel has already picked a starting row.
                if (sub->Highlight < 0) MoveHighlight(sub, 1, true);
            }
            return true;
        }
        // In a submenu with several columns, Left moves between columns instead of closing the
        // level.
        if (!right && w->Level > 0 && w->Columns.size() == 1) {
            CloseMenu(w);
            return true;
        }
        // To the nearest selectable row of the neighbouring column.
        const int32_t col = hl >= 0 ? w->Rows[size_t(hl)].Column : 0;
        const int32_t target = col + (right ? 1 : -1);
        if (target < 0 || target >= int32_t(w->Columns.size())) return true;
        const int32_t y = hl >= 0 ? w->Rows[size_t(hl)].R.Top : 0;
        int32_t best = -1, bestD = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TMenuRow& r = w->Rows[size_t(i)];
            if (r.Column != target || !r.Selectable) continue;
            const int32_t d = std::abs(r.R.Top - y);
            // With the highlight at Top 40 and candidates at 0, 22 and 44, the distances are 40,
            // 18 and 4, so the last wins. On a tie the earlier row stays.
            if (best < 0 || d < bestD) best = i, bestD = d;
        }
        if (best >= 0) {
            w->SetHighlight(best);
            w->ScrollToRow(best);
        }
        return true;
    }
    default: break;
    }
    // Virtual key codes of digits and letters equal their character codes, so the key can be
    // passed as a character.
    if ((Key >= Vk0 && Key <= Vk0 + 9) || (Key >= VkA && Key <= VkA + 25)) SearchAccelerator(w, char16_t(Key));
    return true;
}

// Moves by selectable rows, so separators do not use up a step. Without Wrap it stops at the last
// selectable row reached: from row 5 of ten selectable rows, 8 steps end on row 9.
void TQuickPopupMenu::MoveHighlight(TQuickPopupMenuWindow* W, int32_t Steps, bool Wrap) {
    const int32_t n = int32_t(W->Rows.size());
    if (n == 0) return;
    int32_t i = W->Highlight;
    const int32_t dir = Steps > 0 ? 1 : -1;
    int32_t found = i >= 0 ? i : dir > 0 ? -1 : n;  // from nothing: from the top or the bottom
    for (int32_t moved = 0; moved < std::abs(Steps);) {
        int32_t j = found, k = 0;
        do {
            j += dir;
            if (j < 0 || j >= n) {
                if (!Wrap) {
                    j = -1;
                    break;
                }
                // Wraps both ways: with n = 5, -1 becomes 4 and 5 becomes 0.
                j = (j + n) % n;
            }
        } while (!W->Rows[size_t(j)].Selectable && ++k <= n);
        // k passes n when a whole round finds no selectable row, which keeps the search from
        // running forever.
        if (j < 0 || k > n) break;
        found = j;
        ++moved;
        if (Wrap && found == i) break;
    }
    if (found >= 0 && found < n && found != W->Highlight) {
        W->SetHighlight(found);
        W->ScrollToRow(found);
    }
}

void TQuickPopupMenu::SearchAccelerator(TQuickPopupMenuWindow* W, char16_t Ch) {
    const int32_t n = int32_t(W->Rows.size());
    const char want = char(std::toupper(int(Ch)));
    std::vector<int32_t> hits;
    // Hotkeys are tried first. Only if none matches does the second pass compare the first letter
    // of captions that have no hotkey.
    for (int pass = 0; pass < 2 && hits.empty(); ++pass)
        for (int32_t k = 1; k <= n; ++k) {
            // Starts after the highlight and ends on it: with five rows and the highlight on 3 the
            // order is 4, 0, 1, 2, 3. Without a highlight (-1) it starts at row 0.
            const int32_t i = (W->Highlight + k + n) % n;
            const TMenuRow& r = W->Rows[size_t(i)];
            if (r.Kind != TMenuRowKind::Item || !r.Item->Enabled) continue;
            const bool literal = ItemFlags(r.Item).Contains(qmfNormalCaption);
            const char hot = literal ? 0 : vcl::GetHotkey(r.Item->Caption());
            if (pass == 0 ? (hot != 0 && hot == want)
                          : (hot == 0 && !r.Item->Caption().empty() &&
                             std::toupper(static_cast<unsigned char>(r.Item->Caption()[0])) == want))
                hits.push_back(i);
        }
    if (hits.empty()) return;
    const int32_t first = hits.front();
    const bool already = first == W->Highlight;
    W->SetHighlight(first);
    W->ScrollToRow(first);
    // A single match is chosen at once. With several, only the highlight moves, so pressing the
    // key again steps to the next match.
    if (hits.size() == 1 || already) ChooseRow(W, first, vcl::mbLeft, false);
}

void TQuickPopupMenu::RowHovered(TQuickPopupMenuWindow* W, int32_t Row) {
    if (FActive != W) {
        FActive = W;
        UpdateOpacities();
    }
    if (Row < 0 || Row == W->Highlight) return;
    W->SetHighlight(Row);
    if (!FTimer) return;
    FTimerWindow = W;
    FTimerRow = Row;
    // Switching the timer off and on restarts the wait, so a pointer passing quickly over rows
    // opens nothing. Rows with children wait 300, others 450 before deeper levels close.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(W->Rows[size_t(Row)].HasChildren ? 300 : 450);
    FTimer->SetEnabled(true);
}

void TQuickPopupMenu::SubmenuTimerTick(vcl::TObject*) {
    if (FTimer) FTimer->SetEnabled(false);
    TQuickPopupMenuWindow* w = FTimerWindow;
    // FTimerWindow is only compared until it is found in FWindows, because the level may have
    // closed since the timer was started. The tick is also dropped if the highlight has moved on.
    const auto it = std::find_if(FWindows.begin(), FWindows.end(), [w](const auto& p) { return p.get() == w; });
    if (!w || it == FWindows.end() || FTimerRow < 0 || FTimerRow != w->Highlight) return;
    if (w->Rows[size_t(FTimerRow)].HasChildren) {
        if (w->SubOpen != FTimerRow || it + 1 == FWindows.end()) OpenSubmenu(w, FTimerRow);
    } else if (it + 1 != FWindows.end()) {
        CloseMenu((it + 1)->get());
    }
}

void TQuickPopupMenu::OpenSubmenu(TQuickPopupMenuWindow* W, int32_t Row) {
    auto it = std::find_if(FWindows.begin(), FWindows.end(), [W](const auto& p) { return p.get() == W; });
    if (it == FWindows.end()) return;
    // Deeper levels go first, so W is last and FWindows stays one chain from root to deepest
    // level.
    if (it + 1 != FWindows.end()) CloseMenu((it + 1)->get());
    if (!*FAlive || !FOpen) return;
    TMenuRow& r = W->Rows[size_t(Row)];
    // Must be set before OpenLevel, which reads SubOpen to find the row the submenu must not
    // cover.
    W->SubOpen = Row;
    r.Flash = 1;
    W->StartAnimation();
    const TRect rr = W->RowRect(Row);
    const int32_t x = W->Left() + rr.Right + W->Prop.Margins.Right;
    // Border and top margin are taken off so that the submenu's content, not its frame, lines up
    // with the row: 100 + 44 - 2 - 3 = 139 for a window at 100, a row at 44, a border of 2 and a
    // margin of 3.
    const int32_t y = W->Top() + rr.Top - W->Prop.BorderWidth - W->Prop.Margins.Top;
    OpenLevel(r.Item, x, y, W->Level + 1);
}

void TQuickPopupMenu::ChooseRow(TQuickPopupMenuWindow* W, int32_t Row, vcl::TMouseButton Button, bool Double) {
    if (Row < 0 || Row >= int32_t(W->Rows.size())) return;
    const TMenuRow& r = W->Rows[size_t(Row)];
    const TQuickMenuItemFlags flags = ItemFlags(r.Item);
    if (!r.Selectable || flags.Contains(qmfNoClick)) return;
    vcl::TMenuItem* item = r.Item;
    if (r.HasChildren) {
        if (!Double) {
            OpenSubmenu(W, Row);
            return;
        }
        // A double click on a row with children chooses its default child; without one, nothing
        // happens.
        item = nullptr;
        for (int32_t i = 0; i < r.Item->Count() && !item; ++i)
            if (r.Item->Items(i)->Default) item = r.Item->Items(i);
        if (!item) return;
    } else if (flags.Contains(qmfNoClose) && Button == vcl::mbRight) {
        W->InvalidateRow(Row);
        return;
    }
    // The item's OnClick runs from the posted command, after Popup has returned.
    PostCommand(item);
    // The chosen row fades on its own window while the menu closes.
    const bool fade = uikit::FancyAnimations > 0 && IsCompositionEnabled() && !flags.Contains(qmfNoAnim) &&
                      item == r.Item && W->HandleAllocated();
    if (fade) {
        auto it = std::find_if(FWindows.begin(), FWindows.end(), [W](const auto& p) { return p.get() == W; });
        if (it != FWindows.end()) {
            // The levels deeper than the chosen row's go first, then the row leaves the menu.
            if (it + 1 != FWindows.end()) CloseMenu((it + 1)->get());
            if (!*FAlive) return;
            // Searched again, because the handlers run by CloseMenu may have changed FWindows.
            it = std::find_if(FWindows.begin(), FWindows.end(), [W](const auto& p) { return p.get() == W; });
            if (it != FWindows.end()) {
                // The window leaves FWindows and its unique_ptr, so the CloseMenu at the end does
                // not destroy it while it fades. For the same reason OnCloseWindow has to be
                // raised here.
                TQuickPopupMenuWindow* w = it->release();
                FWindows.erase(it);
                if (FActive == w) FActive = FWindows.empty() ? nullptr : FWindows.back().get();
                if (FTimerWindow == w) FTimerWindow = nullptr, FTimerRow = -1;
                OnCloseWindow(this, w);
                w->StartFade(Row);
            }
        }
    }
    CloseMenu();
}

void TQuickPopupMenu::UpdateOpacities() {
    const bool animate = MenuTranslucencyMode() == 2;
    bool passed = false;
    int32_t previous = 255;
    for (int32_t i = int32_t(FWindows.size()) - 1; i >= 0; --i) {
        TQuickPopupMenuWindow* w = FWindows[size_t(i)].get();
        int32_t target = w->Prop.Opacity;
        // Runs from the deepest level to the root. Levels down to the active one keep their own
        // opacity; each one above is a step fainter than the level before it. With opacity 230,
        // step 30 and the deepest of three levels active, the targets are 230, 200 and 170. None
        // falls below one step.
        if (passed && Options.Contains(poMultiAlphaBlend))
            target = std::max(w->Prop.AlphaStep, previous - w->Prop.AlphaStep);
        if (w == FActive) passed = true;
        previous = target;
        w->TargetOpacity = target;
        if (animate && w->Visible()) {
            w->StartAnimation();
        } else {
            w->CurrentOpacity = target;
            if (w->Alpha() != target) w->SetAlpha(uint8_t(target));
        }
    }
}

// Closes Window and all levels deeper than it, or the whole menu when Window is null. A window no
// longer in FWindows is ignored.
void TQuickPopupMenu::CloseMenu(TQuickPopupMenuWindow* Window) {
    size_t from = 0;
    if (Window) {
        auto it = std::find_if(FWindows.begin(), FWindows.end(), [Window](const auto& p) { return p.get() == Window; });
        if (it == FWindows.end()) return;
        from = size_t(it - FWindows.begin());
    }
    const std::shared_ptr<bool> alive = FAlive;
    while (FWindows.size() > from) {
        std::unique_ptr<TQuickPopupMenuWindow> w = std::move(FWindows.back());
        // The level is off the list before its handler runs, so a handler that calls CloseMenu
        // again does not close it twice.
        FWindows.pop_back();
        if (FActive == w.get()) FActive = FWindows.empty() ? nullptr : FWindows.back().get();
        if (FTimerWindow == w.get()) FTimerWindow = nullptr, FTimerRow = -1;
        if (!FWindows.empty()) FWindows.back()->SubOpen = -1;
        OnCloseWindow(this, w.get());
        w.reset();
        if (!*alive) return;
    }
    if (!FWindows.empty()) {
        UpdateOpacities();
        return;
    }
    if (!FOpen) return;
    // Cleared before the events, so a nested CloseMenu from a handler stops at the test above and
    // the closing events are not raised again.
    FOpen = false;
    if (OpenOne == this) OpenOne = nullptr;
    OnSelectItem(this, nullptr);
    if (!*alive) return;
    ReleaseMouse(KitCaptureControl());
    OnCloseMenu(this);
    if (!*alive) return;
    // The timer is only stopped here, because this call can come from within its own tick; Popup
    // frees it after the loop.
    if (FTimer) FTimer->SetEnabled(false);
    RemoveHooks();
}

}  // namespace controls
