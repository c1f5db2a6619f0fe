#pragma once
// The kit's popup menu: TQuickPopupMenu keeps the platform menu's item tree and Popup entry point
// but opens its own windows, one TQuickPopupMenuWindow per level: per-pixel-alpha top-level
// windows (TBaseGlassForm) drawn with quick fonts in the popup display metrics, laid out in
// columns when the work area is too short, with delayed submenus, keyboard navigation, hover and
// opacity animations on the shared animation timer. Popup runs its own message loop and returns
// once the menu has closed; a chosen item's OnClick runs afterwards, from the posted command.
// TQuickMenuItem adds per-item flags; TQuickMenuProp is the look of one level, copied from one
// shared instance. The menu bar control is not part of this unit.
// User-interface thread only.
//
// Code: QuickPopup.cpp (shared look, the glass form, the window: layout and painting),
// QuickPopup_Menu.cpp (the menu: opening, the loop, mouse, keys, animation).
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/QuickScroller.h"
#include "controls/WPControl.h"
#include "platform/vcl/Menus.h"
#include "uikit/QuickFont.h"
#include "uikit/QuickTimers.h"

namespace controls {

enum TQuickPopupOption {
    poHideGutter,
    poHideSubArrows,
    poMultiAlphaBlend,
    poSingleColumn,
    poScrollOnMouseWheel,
    poClickAnyOutside,
    poEatClicks
};
using TQuickPopupOptions = vcl::TSet<TQuickPopupOption>;

enum TQuickMenuItemFlag {
    qmfNormalCaption,
    qmfStartEllipsis,
    qmfEndEllipsis,
    qmfClickIfInvisible,
    qmfNoAnim,
    qmfHideIfChild,
    qmfDraggable,
    qmfNoClick,
    qmfNoClose
};
using TQuickMenuItemFlags = vcl::TSet<TQuickMenuItemFlag>;

class TQuickMenuItem : public vcl::TMenuItem {
public:
    explicit TQuickMenuItem(vcl::TComponent* AOwner = nullptr) : vcl::TMenuItem(AOwner) {}
    TQuickMenuItemFlags Flags;
};
// The flags of any item (none for a platform item).
TQuickMenuItemFlags ItemFlags(const vcl::TMenuItem* Item);

// Whether P lies in R (right and bottom exclusive).
inline bool PointIn(const TRect& R, platform::TIntPoint P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}
inline bool PointIn(const TRect& R, TPoint P) { return PointIn(R, platform::TIntPoint{P.X, P.Y}); }

// ---- the look of one level -----------------------------------------------------------------------

class TQuickMenuProp : public vcl::TObject {
public:
    TQuickMenuProp();
    // Measures and colours are copied; the fonts are shared (their cache fonts keep the glyphs
    // they rendered from one menu to the next), so a level that wants another font replaces it.
    void Assign(const TQuickMenuProp& Source);

    std::shared_ptr<uikit::TQuickFont> ItemFont, DefaultItemFont, HeaderFont, ShortcutFont, GlyphFont, SmallGlyphFont;
    // Platform colours (0x00BBGGRR).
    uint32_t BorderColor = 0, BackColor = 0, TextColor = 0, SelectColor = 0, SelectTextColor = 0, DisabledTextColor = 0,
             HeaderBackColor = 0, HeaderTextColor = 0, GutterColor = 0;
    int32_t Opacity = 255;
    int32_t AlphaStep = 40;
    bool OpenLeft = false;
    float MenuScale = 1;
    TRect Margins;  // left, top, right, bottom
    int32_t MinWidth = 0;
    int32_t ItemHeight = 0, HeaderHeight = 0;
    int32_t TextPadding = 0, BorderWidth = 2, ColumnGap = 1, GutterWidth = 16, NarrowGutter = 3, ArrowWidth = 16,
            NarrowArrow = 8, ImageColumnWidth = 0, ImagePadding = 8, HeaderIndent = 3, LineThickness = 1,
            LineSpacing = 3, ShortcutGap = 22;
};

// The shared look: computed from the popup display metrics, the animation level and the
// translucency mode when first asked for and again by RefreshSharedMenuProp (each Popup, and each
// time the display metrics are applied). Owned by this unit; FinalizeQuickPopup frees it.
TQuickMenuProp& SharedMenuProp();
void RefreshSharedMenuProp();
// Recomputes the shared look only when what it depends on changed since it was computed.
void EnsureSharedMenuProp();
// Tints the shared colours with Tint (platform colour): each keeps its lightness and takes Tint's
// hue and saturation. Kept across refreshes; 0xFFFFFFFF removes it.
void TintSharedMenuColors(uint32_t Tint);
void FinalizeQuickPopup();
// Chosen rows still fading out after their menus closed.
int32_t FadingRowCount();
// 0 opaque, 1 translucent without composition facts, 2 translucent and composed (animated).
int32_t MenuTranslucencyMode();

// ---- the glass form ------------------------------------------------------------------------------

// A top-level window composed with the per-pixel alpha of its bitmap while the animation level
// allows (a sheet of glass over the whole window), else opaque. Painting fills the client with
// the form colour, runs OnPaint and scales the whole picture's alpha by AlphaF. It never takes
// the activation.
class TBaseGlassForm : public TChildVectorForm {
public:
    explicit TBaseGlassForm(vcl::TComponent* AOwner = nullptr);
    uint8_t Alpha() const { return FAlpha; }
    float AlphaF() const { return FAlphaF; }
    void SetAlpha(uint8_t A);
    bool ForceGlass = false;  // glass even without animations (a fading row)
    void UpdateGlassSheet();
    void Paint() override;

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void WndProc(vcl::TMessage& Message) override;
    virtual void PaintContent() {}

private:
    uint8_t FAlpha = 255;
    float FAlphaF = 1;
};

// ---- the window of one level -----------------------------------------------------------------------

class TQuickPopupMenu;

enum class TMenuRowKind : uint8_t { Item, Separator, Header };

struct TMenuRow {
    vcl::TMenuItem* Item = nullptr;  // not owned
    TRect R;                         // content coordinates (before the scroll offset)
    TMenuRowKind Kind = TMenuRowKind::Item;
    bool Selectable = false;
    bool HasChildren = false;
    int32_t Column = 0;
    float Hover = 0, Flash = 0;
};

struct TMenuColumn {
    int32_t FirstRow = 0;
    int32_t Left = 0, Width = 0, Gap = 0;
};

class TQuickPopupMenuWindow : public TBaseGlassForm {
public:
    TQuickPopupMenuWindow(TQuickPopupMenu* AMenu, vcl::TMenuItem* AItem, int32_t ALevel, const TQuickMenuProp& Look);
    ~TQuickPopupMenuWindow() override;

    TQuickPopupMenu* Menu = nullptr;      // not owned: the menu that made it
    vcl::TMenuItem* ShownItem = nullptr;  // not owned: its visible children are the rows
    int32_t Level = 0;
    TQuickMenuProp Prop;  // this level's copy of the look
    std::vector<TMenuRow> Rows;
    std::vector<TMenuColumn> Columns;
    int32_t Highlight = -1;  // row index
    int32_t SubOpen = -1;    // row whose submenu is open
    int32_t ScrollOffset = 0;
    int32_t ContentWidth = 0;
    bool HasGutter = false, HasArrows = false;
    float Slide = 0;
    int32_t TargetOpacity = 255, CurrentOpacity = 255;
    // The horizontal scroll bar along the bottom, shown when the columns are wider than the window.
    TNumBar* ScrollBar = nullptr;  // owned by this window

    // Lays the rows out and places the window for the screen point (X, Y) within WorkArea.
    void LayOut(int32_t X, int32_t Y, const TRect& WorkArea);
    int32_t RowAt(TPoint Client) const;  // -1 outside every selectable row
    TRect RowRect(int32_t Row) const;    // client coordinates, scroll offset applied
    // The visible content rectangle (client less the border).
    TRect ContentRect() const;
    void SetHighlight(int32_t Row);
    void InvalidateRow(int32_t Row);
    // Scrolls so that Row's column is in view.
    void ScrollToRow(int32_t Row);
    void SetScrollOffset(int32_t Value);
    // One animation tick: hover, flashes, slide and opacity; true while something moves.
    void AnimationTick();
    void StartAnimation();
    // The hover target of a row.
    float HoverTarget(int32_t Row) const;
    // Leaves the menu and lives on alone, showing only Row (click-through), fading out over
    // about three quarters of a second; it frees itself when it has faded (FinalizeQuickPopup,
    // which the library's shut-down calls, frees what is left).
    void StartFade(int32_t Row);
    bool Fading() const { return FFading; }

protected:
    void PaintContent() override;
    void WndProc(vcl::TMessage& Message) override;

private:
    bool FFading = false;
    double FFadeMs = 0;
    int32_t FFadeTicks = 0, FFadeFrom = 255;
    void ScrollBarChange(vcl::TObject* Sender);
    void ScrollBarKnobWidth(vcl::TObject* Sender, int32_t& KnobWidth);
    void PaintRow(TDIB& B, int32_t Row);
    void Measure(TMenuRow& Row, int32_t& W, int32_t& H);
};

// ---- the menu -------------------------------------------------------------------------------------

using TMenuWindowEvent = vcl::TEvent<vcl::TObject*, vcl::TObject*>;

class TQuickPopupMenu : public vcl::TPopupMenu {
public:
    explicit TQuickPopupMenu(vcl::TComponent* AOwner = nullptr);
    ~TQuickPopupMenu() override;

    void Popup(int32_t X, int32_t Y) override;
    // Closes Window and every deeper one; nullptr closes all (the menu ends).
    void CloseMenu(TQuickPopupMenuWindow* Window = nullptr);
    // A key for the deepest window, as the loop hands it keys; false when no window is open.
    bool KeyDown(uint16_t Key);
    // Runs what is queued now as the open menu's loop runs it (its mouse and key handling
    // first), without the idle pass and without waiting: for a host that pumps from inside the
    // loop's idle pass. Nothing when no kit menu is open.
    static void ProcessOpenMenuMessages();

    TQuickPopupOptions Options{poMultiAlphaBlend, poScrollOnMouseWheel};
    TMenuWindowEvent OnOpenWindow, OnCloseWindow;
    vcl::TNotifyEvent OnCloseMenu;
    TMenuWindowEvent OnSelectItem;  // the item highlighted (Sender, Item), nullptr at the end

    bool IsOpen() const { return FOpen; }
    int32_t WindowCount() const { return int32_t(FWindows.size()); }
    TQuickPopupMenuWindow* Windows(int32_t Index) const { return FWindows.at(size_t(Index)).get(); }
    TQuickPopupMenuWindow* ActiveWindow() const { return FActive; }
    uikit::TQuickTimer* SubmenuTimer() const { return FTimer.get(); }

    // The kit menu that is open now, or none.
    static TQuickPopupMenu* OpenMenu();
    static void CloseOpenMenu();
    static void CloseOpenMenuIfClickAnyOutside();
    // The menu window under a screen point, or none.
    static TQuickPopupMenuWindow* WindowAt(TPoint Screen);

    // Window-side entry points.
    void RowHovered(TQuickPopupMenuWindow* Window, int32_t Row);
    void ChooseRow(TQuickPopupMenuWindow* Window, int32_t Row, vcl::TMouseButton Button, bool Double);
    void UpdateOpacities();

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    friend class TQuickPopupMenuWindow;
    bool OpenLevel(vcl::TMenuItem* Item, int32_t X, int32_t Y, int32_t Level);
    void RunLoop(const std::shared_ptr<bool>& Alive);
    // One queued message as the loop handles it; false when the queue was empty.
    bool HandleNext(const std::shared_ptr<bool>& Alive);
    bool HandleMouse(const platform::TMessage& M);
    bool HandleKeyMessage(const platform::TMessage& M);
    void MoveHighlight(TQuickPopupMenuWindow* W, int32_t Steps, bool Wrap);
    void SearchAccelerator(TQuickPopupMenuWindow* W, char16_t Ch);
    void OpenSubmenu(TQuickPopupMenuWindow* W, int32_t Row);
    void SubmenuTimerTick(vcl::TObject* Sender);
    void RemoveHooks();
    static bool CallWndHook(void* Data, const platform::TMessage& M);
    static bool MouseHook(void* Data, const platform::TMessage& M);

    std::vector<std::unique_ptr<TQuickPopupMenuWindow>> FWindows;  // owned, root first
    std::unique_ptr<uikit::TQuickTimer> FTimer;                    // owned, for each Popup
    TQuickPopupMenuWindow* FActive = nullptr;                      // not owned
    TQuickPopupMenuWindow* FTimerWindow = nullptr;                 // the window the timer acts for
    int32_t FTimerRow = -1;
    vcl::TMenuItem* FRootItem = nullptr;  // not owned
    bool FOpen = false;
    TPoint FOpenPos;           // cursor at opening
    bool FButtonHeld = false;  // the opening button is still down
    bool FPressInside = false;
    platform::THookHandle FCallHook = 0, FMouseHook = 0;
    std::shared_ptr<bool> FAlive;  // false once this menu is being freed
};

}  // namespace controls
