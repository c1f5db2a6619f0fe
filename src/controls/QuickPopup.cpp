// The popup menu's shared look, the glass form and the window of one level: layout and painting.
#include "controls/QuickPopup.h"

#include <algorithm>
#include <cmath>

#include "graphics/GraphUtils.h"
#include "platform/Screen.h"
#include "platform/TextConv.h"
#include "platform/Windows.h"
#include "uikit/QuickDispMetrics.h"

namespace controls {

namespace {

// Computes one shared look for popup menus and shows a menu level in a glass window of its own.
// The look is recomputed when its key changes, and a window copies it on construction. LayOut
// turns the visible items into rows and columns, sizes the window and sets up the scroll bar.
// Highlighting, scrolling and AnimationTick then change window state and invalidate what they
// affect, and Paint draws from that state. Row rectangles are stored unscrolled, and RowRect
// applies the scroll offset. A chosen row can outlive its menu as a fading window listed in
// FadingRows.
std::unique_ptr<TQuickMenuProp> Shared;  // owned by the unit
uint32_t SharedTint = 0xFFFFFFFF;        // none
int32_t TranslucencyMode = -1;           // -1: not computed

// What the shared look was computed from; a Popup recomputes it when any of it changed.
struct TLookKey {
    float Scale = 0;
    int32_t Level = 0;
    bool Transparency = false, Composition = false;
    uint32_t FontReadings = 0;
    uint32_t Tint = 0;
    bool operator==(const TLookKey&) const = default;
};
TLookKey SharedKey;

TLookKey CurrentKey() {
    // The values fill TLookKey in declaration order, so a field added there needs its value at the
    // same place here. Without metrics the scale counts as 1, as in ComputeShared.
    return {uikit::PopupMetrics ? uikit::PopupMetrics->Scale : 1.0f,
            uikit::FancyAnimations,
            uikit::MenuTransparency,
            platform::IsCompositionEnabled(),
            uikit::QuickFontResolutions(),
            SharedTint};
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double V) { return int32_t(std::nearbyint(V)); }

std::vector<TQuickPopupMenuWindow*> FadingRows;  // chosen rows fading out; each owned by itself

// Yields 2 when transparency, animations and desktop composition are all on, else 0. The value -1
// is left to mean that this has not run yet.
void ComputeTranslucency() {
    if (!uikit::MenuTransparency || uikit::FancyAnimations <= 0) TranslucencyMode = 0;
    else TranslucencyMode = platform::IsCompositionEnabled() ? 2 : 0;
}

// Changes just the margins, by the same rule as ComputeShared: 0 below level 3, else 2 pixels at
// scale 1. Keep the two in step.
void ApplyAnimationLevel(int32_t Level) {
    if (!Shared) return;
    const int32_t m = Level < 3 ? 0 : Nearest(2 * std::max(Shared->MenuScale, 0.8181818f));
    Shared->Margins = {m, m, m, m};
}

void ComputeShared(TQuickMenuProp& P) {
    const float scale = uikit::PopupMetrics ? uikit::PopupMetrics->Scale : 1.0f;
    // The floor keeps the item font at 9 or more, since 11 x 0.8181818 is 9. Glyphs and line sizes
    // use x instead, which does not go below 1.
    const float m = std::max(scale, 0.8181818f);
    const float x = std::max(m, 1.0f);
    P.MenuScale = m;
    P.ItemFont->SetName(scale >= 2 ? "P_NormalLight" : "P_Normal");
    P.ItemFont->SetHeight(11 * m);
    // The derived fonts copy the item font's description and then change parts of it, so the item
    // font must be complete by now and each copy must precede its own changes.
    P.DefaultItemFont->AssignDescription(*P.ItemFont);
    P.DefaultItemFont->SetWeight(0.5f);
    P.HeaderFont->AssignDescription(*P.ItemFont);
    P.HeaderFont->SetWeight(0.2f);
    P.HeaderFont->XSpacing = 0.5;
    P.HeaderFont->SetHeight(9 * m);
    P.ShortcutFont->AssignDescription(*P.ItemFont);
    P.ShortcutFont->SetItalic(0.75f);
    P.ShortcutFont->SetAspect(0.97f);
    P.ShortcutFont->SetWeight(0.25f);
    // Small menus give shortcuts the item height, larger ones less: item height 11 gives 11, 16.5
    // gives 14, and 22 gives 17.6.
    P.ShortcutFont->SetHeight(std::max(8.8f * m, std::min(P.ItemFont->Height(), 14.0f)));
    P.GlyphFont->SetName("P_OWGlyphs");
    P.GlyphFont->SetHeight(16 * x);
    P.SmallGlyphFont->SetName("P_OWGlyphs");
    P.SmallGlyphFont->SetHeight(9 * x);

    const uint32_t b = 0xC7C2B9, s = 0x756C5E;
    P.BorderColor = graphics::AdjustColor(b, -168) & 0xFFFFFF;
    P.BackColor = b;
    P.TextColor = 0;
    P.SelectColor = s;
    P.SelectTextColor = graphics::AdjustColor(s, 136) & 0xFFFFFF;
    P.GutterColor = graphics::MixColor(s, b, 32) & 0xFFFFFF;
    P.DisabledTextColor = P.HeaderBackColor = graphics::MixColor(s, b, 110) & 0xFFFFFF;
    P.HeaderTextColor = graphics::AdjustColor(P.HeaderBackColor, 68) & 0xFFFFFF;
    // The tint comes last, so the mixes above work on the untinted base colours and no colour is
    // tinted twice.
    if (SharedTint != 0xFFFFFFFF)
        for (uint32_t* c : {&P.BorderColor, &P.BackColor, &P.TextColor, &P.SelectColor, &P.SelectTextColor,
                            &P.DisabledTextColor, &P.HeaderBackColor, &P.HeaderTextColor, &P.GutterColor})
            *c = graphics::TintColor(*c, SharedTint, 1.0) & 0xFFFFFF;

    ComputeTranslucency();
    P.Opacity = TranslucencyMode > 0 ? 251 : 255;
    P.AlphaStep = 40;
    P.MinWidth = 0;
    P.TextPadding = 0;
    P.GutterWidth = P.ArrowWidth = Nearest(P.GlyphFont->Height());
    P.ItemHeight = P.ItemFont->OddExtent(1.25f);
    P.HeaderHeight = P.HeaderFont->OddExtent(1.25f);
    const int32_t margin = uikit::FancyAnimations < 3 ? 0 : Nearest(2 * m);
    P.Margins = {margin, margin, margin, margin};
    // The minimum matters at scale 1, where 1.4 would round to 1. LineThickness below is held at 1
    // for the same reason, as 0.45 would round to 0.
    P.BorderWidth = std::max(2, Nearest(1.4 * x));
    P.ColumnGap = Nearest(0.6 * x);
    P.NarrowGutter = Nearest(3 * x);
    P.NarrowArrow = Nearest(8 * x);
    // Stays 0 in the shared look; a window finds its own width while measuring its items.
    P.ImageColumnWidth = 0;
    P.ImagePadding = Nearest(8 * x);
    P.HeaderIndent = Nearest(3 * x);
    P.LineThickness = std::max(1, Nearest(0.45 * x));
    P.LineSpacing = Nearest(3 * x);
    P.ShortcutGap = Nearest(22 * x);
}

void RefreshHook() { RefreshSharedMenuProp(); }
// Updates the opacity alone, which spares the font work of a full refresh.
void TranslucencyHook() {
    ComputeTranslucency();
    if (Shared) Shared->Opacity = TranslucencyMode > 0 ? 251 : 255;
}

}  // namespace

TQuickMenuItemFlags ItemFlags(const vcl::TMenuItem* Item) {
    // An item of another class, or a null one, fails the cast and counts as having no flags.
    const auto* q = dynamic_cast<const TQuickMenuItem*>(Item);
    return q ? q->Flags : TQuickMenuItemFlags{};
}

// ---- the shared look --------------------------------------------------------------------------------

TQuickMenuProp::TQuickMenuProp() {
    // The fonts exist from construction on, because ComputeShared changes them in place without
    // checking the pointers.
    for (auto* f : {&ItemFont, &DefaultItemFont, &HeaderFont, &ShortcutFont, &GlyphFont, &SmallGlyphFont})
        *f = std::make_shared<uikit::TQuickFont>();
}

// The fonts are shared, not cloned: a window's copy keeps the font objects alive after the shared
// look is gone, and an in-place font change reaches it. Colours and sizes become the copy's own. A
// new field must be added here by hand.
void TQuickMenuProp::Assign(const TQuickMenuProp& S) {
    ItemFont = S.ItemFont, DefaultItemFont = S.DefaultItemFont, HeaderFont = S.HeaderFont;
    ShortcutFont = S.ShortcutFont, GlyphFont = S.GlyphFont, SmallGlyphFont = S.SmallGlyphFont;
    BorderColor = S.BorderColor, BackColor = S.BackColor, TextColor = S.TextColor, SelectColor = S.SelectColor;
    SelectTextColor = S.SelectTextColor, DisabledTextColor = S.DisabledTextColor;
    HeaderBackColor = S.HeaderBackColor, HeaderTextColor = S.HeaderTextColor, GutterColor = S.GutterColor;
    Opacity = S.Opacity, AlphaStep = S.AlphaStep, OpenLeft = S.OpenLeft, MenuScale = S.MenuScale;
    Margins = S.Margins, MinWidth = S.MinWidth, ItemHeight = S.ItemHeight, HeaderHeight = S.HeaderHeight;
    TextPadding = S.TextPadding, BorderWidth = S.BorderWidth, ColumnGap = S.ColumnGap;
    GutterWidth = S.GutterWidth, NarrowGutter = S.NarrowGutter, ArrowWidth = S.ArrowWidth;
    NarrowArrow = S.NarrowArrow, ImageColumnWidth = S.ImageColumnWidth, ImagePadding = S.ImagePadding;
    HeaderIndent = S.HeaderIndent, LineThickness = S.LineThickness, LineSpacing = S.LineSpacing;
    ShortcutGap = S.ShortcutGap;
}

// Creates the look on first use but does not check whether it is stale; EnsureSharedMenuProp does
// that. The reference holds until FinalizeQuickPopup.
TQuickMenuProp& SharedMenuProp() {
    if (!Shared) RefreshSharedMenuProp();
    return *Shared;
}

void RefreshSharedMenuProp() {
    if (!Shared) {
        Shared = std::make_unique<TQuickMenuProp>();
        uikit::DispMetricsHooks.RefreshPopupMeasurements = &RefreshHook;
        uikit::DispMetricsHooks.RecomputeMenuTranslucency = &TranslucencyHook;
        uikit::DispMetricsHooks.SetPopupAnimationLevel = &ApplyAnimationLevel;
    }
    ComputeShared(*Shared);
    // Read after computing, so font readings made meanwhile are part of the key and do not by
    // themselves cause another refresh.
    SharedKey = CurrentKey();
}

void EnsureSharedMenuProp() {
    if (!Shared || !(SharedKey == CurrentKey())) RefreshSharedMenuProp();
}

// Passing 0xFFFFFFFF takes the tint off again.
void TintSharedMenuColors(uint32_t Tint) {
    SharedTint = Tint;
    // A look not computed yet takes the tint when first asked for: computing it measures the fonts.
    if (Shared) RefreshSharedMenuProp();
}

int32_t FadingRowCount() { return int32_t(FadingRows.size()); }

// Windows go before the look they were built from. The state ends as it was at start-up, so a
// later SharedMenuProp builds everything anew.
void FinalizeQuickPopup() {
    TQuickPopupMenu::CloseOpenMenu();
    while (!FadingRows.empty()) delete FadingRows.back();  // each takes itself out
    // The three hooks are installed together, so the first one answers for all; hooks that someone
    // else has put in place since are left alone.
    if (uikit::DispMetricsHooks.RefreshPopupMeasurements == &RefreshHook) {
        uikit::DispMetricsHooks.RefreshPopupMeasurements = nullptr;
        uikit::DispMetricsHooks.RecomputeMenuTranslucency = nullptr;
        uikit::DispMetricsHooks.SetPopupAnimationLevel = nullptr;
    }
    Shared.reset();
    SharedKey = {};
    SharedTint = 0xFFFFFFFF;
    TranslucencyMode = -1;
}

int32_t MenuTranslucencyMode() {
    if (TranslucencyMode < 0) ComputeTranslucency();
    return TranslucencyMode;
}

// ---- TBaseGlassForm -------------------------------------------------------------------------------

TBaseGlassForm::TBaseGlassForm(vcl::TComponent* AOwner) : TChildVectorForm(AOwner) {
    IsPopupBase = true;
    SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    SetTabStop(false);
}

void TBaseGlassForm::SetAlpha(uint8_t A) {
    FAlpha = A;
    FAlphaF = float(A) / 255.0f;
    Invalidate();
}

void TBaseGlassForm::CreateParams(vcl::TCreateParams& Params) {
    // The base class fills the parameters first; the changes below would be overwritten if they
    // came before it.
    TChildVectorForm::CreateParams(Params);
    // A top-level window of its own above everything, never activated by showing or clicks.
    Params.Style = (Params.Style & ~(platform::WsChild | platform::WsTabStop)) | platform::WsPopup;
    Params.Parent = 0;
    Params.ExStyle |= platform::WsExTopMost | platform::WsExNoActivate | platform::WsExToolWindow;
}

void TBaseGlassForm::UpdateGlassSheet() {
    if (!HandleAllocated()) return;
    const bool on = Visible() && (uikit::FancyAnimations >= 1 || ForceGlass);
    GlassEnabled = on;
    // Margins of -1 extend the glass over the whole client area, and zero margins take it away.
    GlassMargins = on ? TRect{-1, -1, -1, -1} : TRect{};
    platform::ExtendFrameIntoClientArea(FHandle, GlassMargins);
}

void TBaseGlassForm::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    switch (Message.Msg) {
    // The window stays inactive, yet the click itself is still delivered.
    case MsgMouseActivate: Message.Result = MaNoActivate; return;
    case MsgShowWindow:
    case MsgWindowPosChanged:
    case MsgStyleChanged:
        // The base class handles the message first, so that UpdateGlassSheet sees the visibility
        // after the change.
        TChildVectorForm::WndProc(Message);
        UpdateGlassSheet();
        return;
    default: break;
    }
    TChildVectorForm::WndProc(Message);
}

void TBaseGlassForm::Paint() {
    TDIB* b = Bitmap();
    if (!b) return;
    b->FillRect(b->ClipRect, PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))));
    PaintContent();
    OnPaint(this);
    // Scaling runs after OnPaint, so what the handler drew fades with the rest. Full opacity needs
    // no pass.
    if (FAlpha == 255) return;
    // The pixels are premultiplied: every channel scales with the alpha, each byte x f / 256
    // truncated (two bytes at a time: 255 x 256 still fits a 16-bit lane).
    const uint32_t f = uint32_t(std::lround(FAlphaF * 256));
    const TRect c = b->ClipRect;
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        auto* p = reinterpret_cast<uint32_t*>(b->PixelPtr(c.Left, y));
        for (int32_t x = 0; x < c.Right - c.Left; ++x) {
            const uint32_t v = p[x];
            // The left half scales bytes 0 and 2 and shifts them back; the right half scales bytes
            // 1 and 3, whose products already lie in place. The masks drop fractions that would
            // spill into the next byte. With alpha 251, f is 252 and a byte of 200 becomes 50400 /
            // 256, cut to 196.
            p[x] = ((v & 0x00FF00FFu) * f >> 8 & 0x00FF00FFu) | ((v >> 8 & 0x00FF00FFu) * f & 0xFF00FF00u);
        }
    }
}

// ---- TQuickPopupMenuWindow: layout ------------------------------------------------------------------

namespace {

std::u16string CaptionText(const vcl::TMenuItem* Item) { return platform::Utf8ToUtf16(Item->Caption()); }

// "-Tools" is a header whose text is what follows the dash. A lone "-" is too short to count as
// one.
bool IsHeader(const vcl::TMenuItem* Item) { return Item->Caption().size() >= 2 && Item->Caption()[0] == '-'; }

bool NeedsGutter(const vcl::TMenuItem* Item) {
    // The low word of ImageIndex belongs to the gutter and the high word to the glyph before the
    // caption; 0xFFFF in either means none, so -1 means neither.
    return Item->Checked() || Item->RadioItem || Item->AutoCheck || (Item->ImageIndex & 0xFFFF) != 0xFFFF;
}

}  // namespace

TQuickPopupMenuWindow::TQuickPopupMenuWindow(TQuickPopupMenu* AMenu, vcl::TMenuItem* AItem, int32_t ALevel,
                                             const TQuickMenuProp& Look)
    : TBaseGlassForm(nullptr), Menu(AMenu), ShownItem(AItem), Level(ALevel) {
    Prop.Assign(Look);
    Options.Exclude(wpMovable);
    SetFormStyle(vcl::fsStayOnTop);
    Position = vcl::poDesigned;
    SetBounds(0, 0, 186, 330);
    ScrollBar = new TNumBar(this);
    ScrollBar->SetVisible(false);
    ScrollBar->SetParent(this);
    ScrollBar->SetLineSize(50);
    ScrollBar->SetPageSize(100);
    ScrollBar->SetMax(100);
    ScrollBar->SetMoveMax(100);
    ScrollBar->SetMoveSpeed(32);
    ScrollBar->SetSmoothingTime(350);
    ScrollBar->SetInertiaTime(1500);
    ScrollBar->SetArrowsWidth(23);
    ScrollBar->SetBtnStyle(FS_VectorTransparent);
    ScrollBar->SetStyle(ssSimpleOpaque);
    ScrollBar->SetOptions(
        {nbInteger, nbElastic, nbAutoElastic, nbSlideKnob, nbUpdateOnChange, nbPaint_Arrows, nbPaint_Handle});
    ScrollBar->QuickFont().SetName("P_Normal");
    // Connected after the setters above, so the initial values do not reach ScrollBarChange.
    ScrollBar->OnChange = vcl::TNotifyEvent::Of<&TQuickPopupMenuWindow::ScrollBarChange>(this);
    ScrollBar->OnSetKnobWidth = TSetKnobWidthEvent::Of<&TQuickPopupMenuWindow::ScrollBarKnobWidth>(this);
    SetDispMetrics(this, uikit::PopupMetrics);
}

void TQuickPopupMenuWindow::ScrollBarChange(vcl::TObject*) {
    // Menu is null once the window fades on its own.
    if (Menu) {
        // Deeper windows belong to rows that move away.
        for (int32_t i = 0; i + 1 < Menu->WindowCount(); ++i)
            if (Menu->Windows(i) == this) {
                Menu->CloseMenu(Menu->Windows(i + 1));
                // Closing windows changes the list being walked, so the loop must not go on.
                break;
            }
    }
    SetScrollOffset(ScrollBar->Position());
}

void TQuickPopupMenuWindow::ScrollBarKnobWidth(vcl::TObject*, int32_t& KnobWidth) {
    // A quarter of the track plus 2, at most 128: a track of 200 gives 52, and from 504 on the
    // limit holds.
    KnobWidth = std::min(128, ScrollBar->TrackLength() / 4 + 2);
}

TQuickPopupMenuWindow::~TQuickPopupMenuWindow() {
    // Unregistering keeps a later tick from calling a dead window. Leaving FadingRows is also what
    // lets the loop in FinalizeQuickPopup come to an end.
    Destroying();
    uikit::UnregisterAnimationsOf(this);
    FadingRows.erase(std::remove(FadingRows.begin(), FadingRows.end(), this), FadingRows.end());
}

// Cuts the window loose from its menu and leaves it to fade. From here on it belongs to itself:
// AnimationTick releases it, or FinalizeQuickPopup deletes it.
void TQuickPopupMenuWindow::StartFade(int32_t Row) {
    Menu = nullptr;
    FFading = true;
    FFadeFrom = CurrentOpacity;
    Slide = 0;
    SubOpen = -1;
    ForceGlass = true;
    FadingRows.push_back(this);
    if (HandleAllocated()) {
        // The window shrinks to the visible part of the chosen row, so the other rows vanish at
        // once while this one fades.
        const platform::TRegion region(IntersectRects(RowRect(Row), ContentRect()));
        platform::SetWindowRegion(FHandle, &region, true);
    }
    UpdateGlassSheet();
    StartAnimation();
}

void TQuickPopupMenuWindow::WndProc(vcl::TMessage& Message) {
    // A fading row lets the pointer through to what lies below.
    if (FFading && Message.Msg == platform::MsgNcHitTest) {
        Message.Result = platform::HtTransparent;
        return;
    }
    TBaseGlassForm::WndProc(Message);
}

void TQuickPopupMenuWindow::Measure(TMenuRow& Row, int32_t& W, int32_t& H) {
    vcl::TMenuItem* item = Row.Item;
    const TQuickMenuItemFlags flags = ItemFlags(item);
    W = 0;
    if (Row.Kind == TMenuRowKind::Separator) {
        H = 2 * Prop.LineSpacing + Prop.LineThickness;
    } else if (Row.Kind == TMenuRowKind::Header) {
        H = Prop.HeaderHeight;
        // A header that may be shortened asks for no width, so a long one does not widen its
        // column.
        if (!flags.Contains(qmfStartEllipsis) && !flags.Contains(qmfEndEllipsis)) {
            int32_t tw = 0, th = 0;
            const std::u16string text = CaptionText(item).substr(1);
            Prop.HeaderFont->Measure(text, 0x18 | (flags.Contains(qmfNormalCaption) ? 0x8000 : 0), tw, th);
            W = 2 * Prop.TextPadding + tw + 1 - (HasArrows ? Prop.ArrowWidth : Prop.NarrowArrow) +
                (Prop.HeaderIndent > 0 ? 2 * Prop.HeaderIndent - (HasGutter ? Prop.GutterWidth : Prop.NarrowGutter)
                                       : Prop.TextPadding);
        }
    } else {
        uikit::TQuickFont& font = item->Default ? *Prop.DefaultItemFont : *Prop.ItemFont;
        int32_t tw = 0, th = 0;
        font.Measure(CaptionText(item), flags.Contains(qmfNormalCaption) ? 0x8018 : 0x18, tw, th);
        if (item->ShortCut != vcl::scNone) {
            int32_t sw = 0, sh = 0;
            Prop.ShortcutFont->Measure(platform::Utf8ToUtf16(vcl::ShortCutToText(item->ShortCut)), 0x8018, sw, sh);
            tw += sw + Prop.ShortcutGap;
        }
        W = 2 * Prop.TextPadding + tw + 1;
        H = Prop.ItemHeight;
        if ((uint32_t(item->ImageIndex) >> 16) != 0xFFFF) {
            int32_t gw = 0, gh = 0;
            const char16_t glyph = char16_t(uint32_t(item->ImageIndex) >> 16);
            Prop.GlyphFont->Measure(std::u16string(1, glyph), 0x1A, gw, gh);
            // Grows to the widest glyph of the whole window, so LayOut must reset it before
            // measuring and may use it only after the last row.
            Prop.ImageColumnWidth = std::max(Prop.ImageColumnWidth, gw + Prop.ImagePadding);
        }
    }
    item->OnMeasureItem(item, &KitCanvas(), W, H);
    W = std::max(W, 0);
    // A measuring handler may have set either size; a height of at least 1 keeps rows from
    // collapsing.
    H = std::max(H, 1);
}

// Rebuilds the rows from the menu items, measures them, lets them flow into columns, then derives
// the window's size and its place in the work area. The order matters: column widths need the
// measured glyph column, and row edges need the final column widths.
void TQuickPopupMenuWindow::LayOut(int32_t X, int32_t Y, const TRect& WorkArea) {
    const TQuickPopupOptions options = Menu ? Menu->Options : TQuickPopupOptions{};
    Rows.clear();
    Columns.clear();
    // The hide options are only the starting point: an item with a mark or glyph brings the gutter
    // back, and a submenu brings the arrows back.
    HasGutter = !options.Contains(poHideGutter);
    HasArrows = !options.Contains(poHideSubArrows);
    for (int32_t i = 0; i < ShownItem->Count(); ++i) {
        vcl::TMenuItem* item = ShownItem->Items(i);
        if (!item->Visible || (Level > 0 && ItemFlags(item).Contains(qmfHideIfChild))) continue;
        TMenuRow r;
        r.Item = item;
        r.Kind = item->IsLine() ? TMenuRowKind::Separator : IsHeader(item) ? TMenuRowKind::Header : TMenuRowKind::Item;
        // A submenu whose items are all hidden counts as no submenu, so its row gets no arrow.
        if (r.Kind == TMenuRowKind::Item)
            for (int32_t k = 0; k < item->Count() && !r.HasChildren; ++k) r.HasChildren = item->Items(k)->Visible;
        r.Selectable = r.Kind == TMenuRowKind::Item && item->Enabled;
        if (r.Kind == TMenuRowKind::Item && NeedsGutter(item)) HasGutter = true;
        if (r.HasChildren) HasArrows = true;
        Rows.push_back(r);
    }
    Prop.ImageColumnWidth = 0;
    std::vector<std::pair<int32_t, int32_t>> sizes(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) Measure(Rows[i], sizes[i].first, sizes[i].second);

    const int32_t bw = Prop.BorderWidth;
    // The 2 and the 13 are the distances kept by the final placement: 1 pixel at the left, right
    // and top, and 12 at the bottom. A work area 1040 high with a border of 2 leaves 1023.
    const int32_t usableW = std::max(1, WorkArea.Right - WorkArea.Left - 2);
    const int32_t usableH = std::max(1, WorkArea.Bottom - WorkArea.Top - 13 - 2 * bw);
    // Setting the lowest bit makes the height odd: 17 at scale 1, and 34 becomes 35 at scale 2.
    const int32_t barH = Nearest(17 * Prop.MenuScale) | 1;
    const int32_t extra = (HasGutter ? Prop.GutterWidth : Prop.NarrowGutter) +
                          (HasArrows ? Prop.ArrowWidth : Prop.NarrowArrow) + Prop.ImageColumnWidth;
    const int32_t top = bw + Prop.Margins.Top;

    // Rows flow down a column; a new one starts where the next row would pass the usable height.
    int32_t y = top, tallest = 0, widest = 0;
    TMenuColumn col;
    col.Left = bw + Prop.Margins.Left;
    // Closes the column in progress with the widest row found so far and starts the next at row
    // NextFirst. It resets y and widest, so the caller places the next row after this call.
    auto endColumn = [&](int32_t NextFirst, bool PlainBreak) {
        col.Width = widest + extra;
        col.Gap = (PlainBreak ? bw : Prop.ColumnGap) + Prop.Margins.Left + Prop.Margins.Right;
        Columns.push_back(col);
        tallest = std::max(tallest, y - top);
        col = TMenuColumn{};
        col.FirstRow = NextFirst;
        y = top;
        widest = 0;
    };
    for (size_t i = 0; i < Rows.size(); ++i) {
        const int32_t h = sizes[i].second;
        const vcl::TMenuBreak brk = Rows[i].Item->Break;
        // A column's first row never causes a break, so an oversized row still gets a place and no
        // column is empty between others. Room for the scroll bar is held back at this point,
        // because the total width that decides on the bar is not known yet.
        if (i > size_t(col.FirstRow) && (y + h > usableH - barH + 1 || brk != vcl::mbNone))
            endColumn(int32_t(i), brk == vcl::mbBreak);
        Rows[i].Column = int32_t(Columns.size());
        Rows[i].R = {0, y, 0, y + h};
        widest = std::max(widest, sizes[i].first);
        y += h;
    }
    // Runs even without rows, so there is at least one column and the back() calls below are
    // valid.
    endColumn(int32_t(Rows.size()), false);
    Columns.back().Gap = 0;
    if (options.Contains(poSingleColumn) && Level == 0) {
        int32_t w = 0;
        for (const TMenuColumn& c : Columns) w = std::max(w, c.Width);
        for (TMenuColumn& c : Columns) c.Width = w;
    }
    int32_t x = bw + Prop.Margins.Left;
    for (TMenuColumn& c : Columns) {
        c.Left = x;
        x += c.Width + c.Gap;
    }
    ContentWidth = x + Prop.Margins.Right + bw;
    if (ContentWidth < Prop.MinWidth) {
        // The last column takes up the shortfall, which is why the rows get their left and right
        // edges after this.
        Columns.back().Width += Prop.MinWidth - ContentWidth;
        ContentWidth = Prop.MinWidth;
    }
    for (TMenuRow& r : Rows) {
        const TMenuColumn& c = Columns[size_t(r.Column)];
        r.R.Left = c.Left;
        r.R.Right = c.Left + c.Width;
    }
    int32_t height = Prop.Margins.Top + Prop.Margins.Bottom + tallest + 2 * bw;
    // Columns beyond the usable width stay laid out at their places and are reached by scrolling.
    int32_t width = std::min(ContentWidth, usableW);
    if (options.Contains(poSingleColumn) && Level == 0 && !Columns.empty())
        width = std::min(width, Columns[0].Width + 2 * bw + Prop.Margins.Left + Prop.Margins.Right);
    ScrollOffset = 0;
    // Columns wider than the window: the scroll bar along the bottom, inside the border.
    const bool bar = width < ContentWidth || (options.Contains(poSingleColumn) && Level == 0);
    if (bar) {
        height += barH - 1;
        const int32_t line =
            options.Contains(poSingleColumn) && !Columns.empty() ? Columns[0].Width + Prop.ColumnGap : 50;
        ScrollBar->SetColor(vcl::TColor(graphics::MixColor(Prop.HeaderBackColor, Prop.BackColor, 128) & 0xFFFFFF));
        ScrollBar->QuickFont().SetColor(int32_t(Prop.SelectColor));
        // The range is the part of the content that does not fit: content of 900 in a window of
        // 600 scrolls from 0 to 300.
        ScrollBar->SetMax(std::max(0, ContentWidth - width));
        ScrollBar->SetMoveMax(std::max(0, ContentWidth - width));
        ScrollBar->SetLineSize(line);
        ScrollBar->SetPageSize(4 * line);
        ScrollBar->SetPosition(0);
        // Its first row lies on the border below the rows (the height grew by the bar less one).
        ScrollBar->SetBounds(bw, height - bw - barH + 1, width - 2 * bw, barH);
    }
    ScrollBar->SetVisible(bar);

    if (Menu && Level == 0) {
        // With X at 500 and a width of 200 a right-aligned menu starts at 301, so its last pixel
        // lies on 500; a centred one starts at 400.
        if (Menu->Alignment == vcl::paRight) X = X + 1 - width;
        else if (Menu->Alignment == vcl::paCenter) X = X - width / 2;
    }
    // The left and top limits are applied last, so they win when the window is larger than the
    // work area.
    X = std::max(WorkArea.Left + 1, std::min(X, WorkArea.Right - 1 - width));
    Y = std::max(WorkArea.Top + 1, std::min(Y, WorkArea.Bottom - 12 - height));
    SetBounds(X, Y, width, height);
}

TRect TQuickPopupMenuWindow::ContentRect() const {
    const int32_t bw = Prop.BorderWidth;
    // One less than the bar's height makes the content end where the bar begins: for height 300,
    // border 2 and bar 17, both are at 282.
    const int32_t bar = ScrollBar && ScrollBar->Visible() ? ScrollBar->Height() - 1 : 0;
    return {bw, bw, std::max(bw, ClientWidth() - bw), std::max(bw, ClientHeight() - bw - bar)};
}

TRect TQuickPopupMenuWindow::RowRect(int32_t Row) const {
    // Callers may pass -1 for no row and get an empty rectangle.
    if (Row < 0 || Row >= int32_t(Rows.size())) return {};
    return MovedRect(Rows[size_t(Row)].R, -ScrollOffset, 0);
}

int32_t TQuickPopupMenuWindow::RowAt(TPoint P) const {
    // Rows scrolled under the border or the bar must not react to the pointer there. Headers,
    // separators and disabled items give -1 as well.
    if (!PointIn(ContentRect(), P)) return -1;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Selectable && PointIn(RowRect(int32_t(i)), P)) return int32_t(i);
    return -1;
}

void TQuickPopupMenuWindow::InvalidateRow(int32_t Row) {
    if (!HandleAllocated() || Row < 0 || Row >= int32_t(Rows.size())) return;
    const TRect r = IntersectRects(RowRect(Row), ContentRect());
    if (!r.Empty()) platform::InvalidateRect(FHandle, &r, false);
}

void TQuickPopupMenuWindow::SetScrollOffset(int32_t Value) {
    const int32_t most = std::max(0, ContentWidth - ClientWidth());
    Value = std::clamp(Value, 0, most);
    // Ends the round trip with the scroll bar: setting its position can call ScrollBarChange,
    // which comes back here with the value already stored.
    if (Value == ScrollOffset) return;
    ScrollOffset = Value;
    if (ScrollBar->Visible() && ScrollBar->Position() != Value) ScrollBar->SetPosition(Value);
    const TRect content = ContentRect();
    if (HandleAllocated()) platform::InvalidateRect(FHandle, &content, false);
}

void TQuickPopupMenuWindow::ScrollToRow(int32_t Row) {
    if (Row < 0 || Row >= int32_t(Rows.size())) return;
    const TMenuColumn& c = Columns[size_t(Rows[size_t(Row)].Column)];
    const TRect content = ContentRect();
    // Scrolls by whole columns and only if an edge is hidden. A column at 300 with content
    // starting at 2 gives an offset of 298.
    if (c.Left - ScrollOffset < content.Left) SetScrollOffset(c.Left - content.Left);
    else if (c.Left + c.Width - ScrollOffset > content.Right) SetScrollOffset(c.Left + c.Width - content.Right);
}

float TQuickPopupMenuWindow::HoverTarget(int32_t Row) const {
    // The value is a distance in pixels that PaintRow adds to the caption's position.
    return Row == Highlight && Rows[size_t(Row)].Selectable ? 1.75f * Prop.MenuScale : 0.0f;
}

void TQuickPopupMenuWindow::SetHighlight(int32_t Row) {
    if (Row == Highlight) return;
    const int32_t old = Highlight;
    Highlight = Row;
    if (uikit::FancyAnimations <= 1) {
        InvalidateRow(old);
        InvalidateRow(Row);
    } else {
        InvalidateRow(old);
        InvalidateRow(Row);
        StartAnimation();
    }
    // Told last, when the window's own state is up to date, with null when no row is highlighted.
    if (Menu) Menu->OnSelectItem(Menu, Row >= 0 ? Rows[size_t(Row)].Item : nullptr);
}

void TQuickPopupMenuWindow::StartAnimation() {
    uikit::RegisterAnimation(uikit::TAnimEvent::Of<&TQuickPopupMenuWindow::AnimationTick>(this), false);
}

// Every tick moves the hover values, arrow flashes, the slide and the opacity towards their
// targets and repaints only the rows whose picture changed (all while the slide runs).
void TQuickPopupMenuWindow::AnimationTick() {
    if (FFading) {
        // Opacity (5001^(1 - t / 1152) - 1) / 5000 of the opacity at the choice, t the
        // milliseconds since, set every second tick; below 1 the window goes.
        FFadeMs += uikit::AnimElapsedMs();
        if (++FFadeTicks % 2 != 0) return;
        // Falls steeply at first: from 251 it is down to 3 after 576 ms, half of the 1152.
        const double a = (std::pow(5001.0, 1 - FFadeMs / 1152) - 1) * FFadeFrom / 5000;
        if (a < 1) {
            // The tick is taken off before the release, and nothing of the window is touched
            // afterwards.
            uikit::UnregisterAnimation(uikit::TAnimEvent::Of<&TQuickPopupMenuWindow::AnimationTick>(this));
            Release();
            return;
        }
        CurrentOpacity = TargetOpacity = int32_t(a);
        SetAlpha(uint8_t(std::min(255, int32_t(a))));
        return;
    }
    constexpr float End = 1.0f / 1024;
    const double up = uikit::DecayFactor(750), down = uikit::DecayFactor(300), flash = uikit::DecayFactor(750);
    bool moving = false;
    // Kept from before the update, because the tick that brings Slide to 0 must still repaint the
    // whole window once.
    const bool slideRuns = Slide > 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
        TMenuRow& r = Rows[i];
        bool changed = false;
        const float target = uikit::FancyAnimations > 1 ? HoverTarget(int32_t(i)) : 0.0f;
        if (r.Hover != target) {
            // Falling needs no target in the formula, since a target below the current value is 0.
            const float h = target > r.Hover ? float(target - (target - r.Hover) * up) : float(r.Hover * down);
            // Snapping to the target makes the two exactly equal, without which the animation
            // would not stop.
            r.Hover = std::fabs(h - target) < End ? target : h;
            changed = true;
        }
        if (r.Flash > 0) {
            r.Flash = float(r.Flash * flash);
            if (r.Flash < End) r.Flash = 0;
            changed = true;
        }
        if (r.Hover != target || r.Flash > 0) moving = true;
        if (changed && !slideRuns) InvalidateRow(int32_t(i));
    }
    if (slideRuns) {
        Slide = float(Slide * uikit::DecayFactor(200));
        // Painting uses the square root of Slide, so the cut-off is finer than for the other
        // values: 1/65536 still has a root of 1/256.
        if (Slide < 1.0f / 65536) Slide = 0;
        Invalidate();
        if (Slide > 0) moving = true;
    }
    if (CurrentOpacity != TargetOpacity) {
        const double k = uikit::DecayFactor(TargetOpacity > CurrentOpacity ? 400 : 1800);
        int32_t next = int32_t(std::lround(TargetOpacity + (CurrentOpacity - TargetOpacity) * k));
        // Rounding can stall just short of the target: from 250 to 251 with a factor of 0.9 gives
        // 250.1, hence 250 again. A forced step of 1 gets it there.
        if (next == CurrentOpacity) next += TargetOpacity > CurrentOpacity ? 1 : -1;
        CurrentOpacity = next;
        SetAlpha(uint8_t(std::clamp(CurrentOpacity, 0, 255)));
        if (CurrentOpacity != TargetOpacity) moving = true;
    }
    if (!moving) uikit::UnregisterAnimation(uikit::TAnimEvent::Of<&TQuickPopupMenuWindow::AnimationTick>(this));
}

// ---- TQuickPopupMenuWindow: painting --------------------------------------------------------------

namespace {

uint32_t Px(uint32_t PlatformColor) { return PixelOfColor(PlatformColor); }

// The gutter glyph number of an item: -1 for none.
int32_t GutterGlyph(const vcl::TMenuItem* Item) {
    const int32_t low = Item->ImageIndex & 0xFFFF;
    int32_t n = low == 0xFFFF ? -1 : std::min(low, 12);
    // Draggable wins over an image, and an image over a check mark. The number 12 means that
    // PaintRow draws the character in the low word itself; smaller numbers count from the letter
    // "a" in the glyph font.
    if (ItemFlags(Item).Contains(qmfDraggable)) n = 3;
    else if (Item->ImageIndex >= 0) n = 12;
    else if (Item->Checked() || Item->AutoCheck) n = Item->RadioItem ? 9 : 1;
    return n;
}

}  // namespace

void TQuickPopupMenuWindow::PaintContent() {
    TDIB* b = Bitmap();
    if (!b) return;
    const int32_t w = ClientWidth(), h = ClientHeight(), bw = Prop.BorderWidth;
    // The border is what remains of this fill once the content area is painted over it.
    b->FillRect({0, 0, w, h}, Px(Prop.BorderColor));
    const TRect content = ContentRect();
    b->FillRect(content, Px(Prop.BackColor));
    // The gaps between columns in the border colour.
    for (size_t i = 0; i + 1 < Columns.size(); ++i) {
        const TMenuColumn& c = Columns[i];
        const TRect gap = IntersectRects(
            {c.Left + c.Width - ScrollOffset, bw, c.Left + c.Width + c.Gap - ScrollOffset, h - bw}, content);
        if (!gap.Empty()) b->FillRect(gap, Px(Prop.BorderColor));
    }
    const TRect saved = b->ClipRect;
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TRect r = IntersectRects(RowRect(int32_t(i)), content);
        if (r.Empty() || !b->ClipOverlaps(r)) continue;
        // Clipping to the row keeps its text from spilling into neighbours. The saved rectangle is
        // the base for each row, so clips do not narrow one another.
        if (!b->IntersectClipRect(r, saved)) continue;
        PaintRow(*b, int32_t(i));
        b->SetClipRect(saved);
    }
    b->SetClipRect(saved);
}

void TQuickPopupMenuWindow::PaintRow(TDIB& B, int32_t Index) {
    const TMenuRow& row = Rows[size_t(Index)];
    vcl::TMenuItem* item = row.Item;
    const TQuickMenuItemFlags flags = ItemFlags(item);
    const TRect r = RowRect(Index);
    const float m = Prop.MenuScale;
    const float hv = row.Hover;
    const bool lit = Index == Highlight && row.Selectable;

    uint32_t text = Prop.TextColor, back = Prop.BackColor;
    if (row.Kind == TMenuRowKind::Header) text = Prop.HeaderTextColor, back = Prop.HeaderBackColor;
    else if (lit) {
        text = Prop.SelectTextColor;
        // The mix runs from 176 without hover to 256 at full hover, so the highlight strengthens
        // as the row moves.
        back =
            uikit::FancyAnimations > 2
                ? graphics::MixColor(Prop.SelectColor, Prop.BackColor, Nearest(hv * 80 / (1.75 * m)) + 176) & 0xFFFFFF
                : Prop.SelectColor;
    }
    if (row.Kind == TMenuRowKind::Item && !item->Enabled) text = Prop.DisabledTextColor;
    // PaintContent has already filled the background, so an ordinary row needs no fill.
    if (back != Prop.BackColor) B.FillRect(r, Px(back));

    TRect c{r.Left + (HasGutter ? Prop.GutterWidth : Prop.NarrowGutter), r.Top,
            r.Right - (HasArrows ? Prop.ArrowWidth : Prop.NarrowArrow), r.Bottom};
    // An owner-drawn row gets its background but nothing else from here: text, gutter glyph and
    // arrow are left to the handler. The advanced handler goes before the plain one.
    if (item->OnAdvancedDrawItem) {
        vcl::TOwnerDrawState st;
        if (lit) st.Include(vcl::odSelected);
        if (!item->Enabled) st.Include(vcl::odDisabled);
        if (item->Default) st.Include(vcl::odDefault);
        item->OnAdvancedDrawItem(item, &KitCanvas(), c, st);
        return;
    }
    if (item->OnDrawItem) {
        item->OnDrawItem(item, &KitCanvas(), c, lit);
        return;
    }
    const uint32_t textPx = Px(text);
    if (row.Kind == TMenuRowKind::Separator) {
        // Matches the height set in Measure: spacing 3 and thickness 1 make a row of 7 with the
        // line in its middle.
        const int32_t y = r.Top + Prop.LineSpacing;
        B.FillRect({c.Left, y, c.Right, y + Prop.LineThickness}, Px(Prop.HeaderBackColor));
        return;
    }
    if (row.Kind == TMenuRowKind::Header) {
        uint32_t f = flags.Contains(qmfStartEllipsis) ? 0xD8 : 0x18;
        if (flags.Contains(qmfEndEllipsis)) f |= 0x40;
        if (flags.Contains(qmfNormalCaption)) f |= 0x8000;
        TRect tr{c.Left + (Prop.HeaderIndent < 0 ? Prop.TextPadding : Prop.HeaderIndent), c.Top, c.Right, c.Bottom};
        B.DrawText(Prop.HeaderFont.get(), CaptionText(item).substr(1), tr, f, textPx, 272);
        return;
    }
    // While the opening slide runs, lower rows start further left and fainter.
    const float wh = float(std::max(ClientHeight(), int32_t(256 * m)));
    const float e = 4.0f * float(r.Bottom) / wh;
    // With Slide at 1 and wh at 256, a row ending at 64 gets 0.4 and fades to 0.36, while one
    // ending at 128 reaches the limit of 1 and is invisible.
    const float fr = std::min(1.0f, Slide * 0.4f * e * e);
    // At scale 1 the slide pulls a row up to 5 pixels left; once it is over, full hover moves the
    // caption 2 pixels right.
    const int32_t d = Nearest(hv - std::sqrt(fr) * 5 * m);
    const float fade = (1 - fr) * (1 - fr);
    int32_t x = c.Left + Prop.TextPadding;
    if ((uint32_t(item->ImageIndex) >> 16) != 0xFFFF) {
        TRect gr{x - Prop.ImagePadding + d, c.Top, x + Prop.ImageColumnWidth + d, c.Bottom};
        B.DrawText(Prop.GlyphFont.get(), std::u16string(1, char16_t(uint32_t(item->ImageIndex) >> 16)), gr, 0x10801A,
                   textPx, Nearest(226 * fade));
    }
    // Added for items without a glyph too, so that captions line up across the window.
    x += Prop.ImageColumnWidth;
    TRect tr{x + d, c.Top, c.Right, c.Bottom};
    B.DrawText(item->Default ? Prop.DefaultItemFont.get() : Prop.ItemFont.get(), CaptionText(item), tr,
               flags.Contains(qmfNormalCaption) ? 0x8018 : 0x18, textPx, Nearest(272 * fade));
    if (item->ShortCut != vcl::scNone) {
        // The shortcut keeps its place at the right edge and takes no part in the slide or the
        // fading.
        TRect sr{c.Left, c.Top, c.Right - Prop.TextPadding, c.Bottom};
        B.DrawText(Prop.ShortcutFont.get(), platform::Utf8ToUtf16(vcl::ShortCutToText(item->ShortCut)), sr, 0x8019,
                   textPx, 188);
    }
    // The gutter glyph, sliding in from the left while the slide runs.
    const int32_t glyph = HasGutter ? GutterGlyph(item) : -1;
    if (glyph >= 0) {
        const int32_t shift = Nearest(std::sqrt(Slide) * 1.5 * m);
        TRect gr{r.Left - 1 - shift, r.Top, c.Left - shift, r.Bottom};
        const bool checked = item->Checked();
        int32_t n = glyph, alpha = 256;
        // An unchecked mark, and the radio glyph in either state, is drawn faintly, or not at all
        // when the item is disabled. A checked radio item gets its full-strength mark on top
        // further down.
        if (n == 9 || ((n == 1 || n == 2) && !checked)) {
            alpha = 72;
            if (n == 1) n = 2;
            if (!item->Enabled) n = -1;
        }
        if (n == 12 && item->AutoCheck && !checked) alpha = 112;
        if (n == 12) {
            B.DrawText(Prop.SmallGlyphFont.get(), std::u16string(1, char16_t(item->ImageIndex & 0xFFFF)), gr, 0x1A,
                       textPx, alpha);
        } else if (n >= 0) {
            TRect g2 = gr;
            B.DrawText(Prop.GlyphFont.get(), std::u16string(1, char16_t(u'a' + n)), g2, 0x1A, textPx, alpha);
        }
        if (glyph == 9 && checked) {
            TRect g3 = gr;
            B.DrawText(Prop.GlyphFont.get(), u"l", g3, 0x1A, textPx, 256);
        }
    }
    if (HasArrows && row.HasChildren) {
        // As Flash falls from 1 to 0 the offset goes from 3 to 0 and back to 3 at scale 1, so the
        // arrow swings once and ends in its resting place.
        const int32_t swing = Nearest(std::fabs(6 * row.Flash - 3) * m);
        TRect ar{c.Right - swing, r.Top, r.Right, r.Bottom};
        B.DrawText(Prop.GlyphFont.get(), u"a", ar, 0x1A, textPx, 256);
    }
}

}  // namespace controls
