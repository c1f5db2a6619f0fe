// The label's layout and painting, the bordered control's frame.
#include "controls/CommonQuickControls.h"

#include <algorithm>

#include "platform/TextConv.h"
#include "platform/Windows.h"

namespace controls {

namespace {

constexpr int32_t Open = 1048576;  // the free sides of a measuring rectangle
constexpr uint32_t KeepInsideFlag = 0x2000000;

// A platform colour as 0x00RRGGBB (what the window system's fills take).
uint32_t RGBOf(uint32_t PlatformColor) { return PixelOfColor(PlatformColor) & 0xFFFFFF; }

}  // namespace

// ---- label arithmetic ---------------------------------------------------------------------------

uint32_t LabelTextFlags(TQuickLabelOptions Options, TAlignment Alignment) {
    // loHCenter overrides the alignment before anything else reads it, so a centred label also
    // loses loKeepInside below.
    if (Options.Contains(loHCenter)) Alignment = taCenter;
    // For example, right alignment with loVCenter and loWordWrap gives 0x8001 | 0x18 | 0x800 =
    // 0x8819.
    uint32_t f = Alignment == taRightJustify ? 0x8001 : Alignment == taCenter ? 0x8002 : 0x8000;
    if (Options.Contains(loKeepInside) && Alignment != taCenter) f |= KeepInsideFlag;
    // The upper variant wins when both vertical options are set.
    if (Options.Contains(loVCenterUpper)) f |= 0x20;
    else if (Options.Contains(loVCenter)) f |= 0x18;
    if (Options.Contains(loWordWrap)) f |= 0x800;
    if (Options.Contains(loEndEllipsis)) f |= 0x40;
    if (Options.Contains(loPathEllipsis)) f |= 0x100;
    return f;
}

// Right alignment keeps the right edge in place: left 10, width 50 growing to 60 gives left 0.
// Centring splits the change, giving left 5. When a centred label shrinks by 3, the division
// yields -1, so the left edge moves in by 1 and the right by 2.
int32_t LabelLeftAfterGrowth(TAlignment Alignment, int32_t OldLeft, int32_t OldWidth, int32_t NewWidth) {
    switch (Alignment) {
    case taRightJustify: return OldLeft + OldWidth - NewWidth;
    case taCenter: return OldLeft - (NewWidth - OldWidth) / 2;  // truncating: an odd extra pixel goes right
    default: return OldLeft;
    }
}

// ---- TQuickLabel --------------------------------------------------------------------------------

TQuickLabel::TQuickLabel(vcl::TComponent* AOwner) : TQuickGraphicControl(AOwner) {
    FLeft = 0, FTop = 0, FWidth = 64, FHeight = 16;
    UpdateClientRect();
    SetPaintFlags(FPaintFlags | pfNoFlicker);
    QuickFont();
    // Must precede UpdateOutside, which reads these flags when it measures.
    FTextFlags = LabelTextFlags(FOptions, FAlignment);
    // The extent UpdateOutside works out for an empty caption at 64 x 16, so with no text yet the
    // call below finds nothing changed and returns early.
    FOutside = {-1, 0, 65, 16};
    UpdateOutside();
}

bool TQuickLabel::CanMeasure() { return FQuickFont && !FQuickFont->Name().empty(); }

// The caption is laid out in R and its box comes back through the same rectangle. The scratch
// bitmap is shared by all labels, which relies on measuring being confined to the user-interface
// thread.
TRect TQuickLabel::MeasureIn(TRect R) {
    static graphics::TDIB scratch(1, 1, 32);  // measuring draws nothing
    const std::u16string text = platform::Utf8ToUtf16(Caption());
    scratch.DrawText(FQuickFont.get(), text, R, FTextFlags | graphics::dtMeasureOnly | graphics::dtReportRect, 0, 0);
    return R;
}

// The style only shapes the background fill, so a repaint is enough and nothing is measured again.
void TQuickLabel::SetStyle(TQuickLabelStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    Invalidate();
}

void TQuickLabel::SetOptions(TQuickLabelOptions Value) {
    if (Value == FOptions) return;
    FOptions = Value;
    OptionsChanged();
}

void TQuickLabel::SetAlignment(TAlignment Value) {
    // Applied before the comparison, so under loHCenter a request for left or right becomes
    // taCenter and ends as no change.
    if (FOptions.Contains(loHCenter)) Value = taCenter;
    if (Value == FAlignment) return;
    FAlignment = Value;
    OptionsChanged();
}

void TQuickLabel::SetLayout(TTextLayout Value) {
    if (Value == FLayout) return;
    FLayout = Value;
    Invalidate();
}

void TQuickLabel::SetTextIntensity(int32_t Value) {
    if (Value == FTextIntensity) return;
    FTextIntensity = Value;
    Invalidate();
}

// Brings everything derived from the options up to date, in dependency order: alignment, paint
// flags, text flags, then bounds. loHCenter overwrites FAlignment, so removing the option later
// leaves the label centred until SetAlignment is called.
void TQuickLabel::OptionsChanged() {
    if (FOptions.Contains(loHCenter)) FAlignment = taCenter;
    // Worked out in a local, so unrelated bits such as pfNoFlicker survive and the paint list is
    // marked stale only on a real change.
    uint32_t flags = FPaintFlags;
    flags = FOptions.Contains(loTransparent) ? flags | pfTransparent : flags & ~pfTransparent;
    flags = FOptions.Contains(loNoClicks) ? flags & ~pfSolid : flags | pfSolid;
    if (flags != FPaintFlags) {
        SetPaintFlags(flags);
        MarkPaintListStale(this);
    }
    FTextFlags = LabelTextFlags(FOptions, FAlignment);
    Invalidate();
    AdjustBounds();
}

// Fits the bounds to the caption when an auto-size option is set, then refreshes the outside
// rectangle. It does nothing while properties are being read (Loaded catches up) or without a
// named font.
void TQuickLabel::AdjustBounds() {
    if (ComponentState().Contains(vcl::csReading) || !CanMeasure() || FAdjusting) return;
    if (FOptions.Contains(loAutoSize) || FOptions.Contains(loAutoWidth)) {
        int32_t w = 0, h = 0;
        FQuickFont->Measure(platform::Utf8ToUtf16(Caption()), FTextFlags & KeepInsideFlag, w, h);
        if (!FOptions.Contains(loAutoSize)) h = Height();
        if (FOptions.Contains(loShowDisabled)) ++h;
        const int32_t left = LabelLeftAfterGrowth(FAlignment, Left(), Width(), w);
        if (left != Left() || w != Width() || h != Height()) {
            // The new bounds can lead back here through overrides and notifications; the flag
            // makes such a nested call return at once.
            FAdjusting = true;
            SetBoundsFromLayout(left, Top(), w, h);
            FAdjusting = false;
        }
    }
    // Needed even when the bounds stayed the same, since a new caption or alignment can change the
    // text's extent. After a resize SetBounds has already done it, and the repeat stops at the
    // equality test.
    UpdateOutside();
}

void TQuickLabel::UpdateOutside() {
    TRect o{0, 0, Width(), Height()};
    const bool autoSized = FOptions.Contains(loAutoSize) || FOptions.Contains(loAutoWidth);
    if (autoSized && !Caption().empty() && CanMeasure()) {
        // The rectangle is opened wherever text may spill. Opening both sides equally keeps the
        // centre: at width 64 it runs from -1048576 to 1048640, still centred on 32. Left or right
        // alignment pins its own edge, and the top is pinned unless a vertical centring bit is
        // set.
        TRect r{-Open, -Open, Width() + Open, Height() + Open};
        if (FAlignment == taLeftJustify) r.Left = 0;
        if (FAlignment == taRightJustify) r.Right = Width();
        if (!(FTextFlags & 0x38)) r.Top = 0;
        if (!FOptions.Contains(loNoMoveUp)) r.Top -= 1, r.Bottom -= 1;  // as painted
        o = MeasureIn(r);
        if (FOptions.Contains(loShowDisabled)) ++o.Bottom;
    } else {
        o = {-1, 0, Width() + 1, Height()};
    }
    // An opaque label also paints its background, so the extent must cover the whole bounds as
    // well as the text.
    if (!FOptions.Contains(loTransparent))
        o = {std::min(o.Left, 0), std::min(o.Top, 0), std::max(o.Right, Width()), std::max(o.Bottom, Height())};
    if (o == FOutside) return;
    // Invalidated both before and after the assignment, so the old extent is erased and the new
    // one drawn.
    if (Visible()) InvalidateOutside(this);
    FOutside = o;
    MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
}

void TQuickLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // Compared before the inherited call replaces the size. A pure move needs no update, because
    // FOutside is relative to the label's own corner.
    const bool sized = AWidth != Width() || AHeight != Height();
    TQuickGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (sized) UpdateOutside();
}

void TQuickLabel::Loaded() {
    TQuickGraphicControl::Loaded();
    AdjustBounds();
}

void TQuickLabel::CMTextChanged(vcl::TMessage& Message) {
    // Explicit, because a new caption of the same size leaves bounds and extent unchanged, and
    // AdjustBounds would then repaint nothing.
    Invalidate();
    AdjustBounds();
}

void TQuickLabel::CMFontChanged(vcl::TMessage& Message) {
    Invalidate();
    AdjustBounds();
}

// Auto-sizing is suspended so that the inherited scaling works on the plain bounds, without a
// refit in the middle. The options are set directly, bypassing OptionsChanged, and one fit at the
// end uses the scaled font.
void TQuickLabel::ChangeScale(int32_t M, int32_t D) {
    const TQuickLabelOptions saved = FOptions;
    FOptions -= TQuickLabelOptions{loAutoSize, loAutoWidth};
    TQuickGraphicControl::ChangeScale(M, D);
    FOptions = saved;
    AdjustBounds();
}

void TQuickLabel::Paint() {
    TDIB* b = Bitmap();
    if (!b) return;
    const int32_t w = Width(), h = Height();
    if (!FOptions.Contains(loTransparent)) {
        const uint32_t fill = PixelOfColor(uint32_t(vcl::ColorToRGB(Color())));
        const int32_t lw = DispMetrics() ? DispMetrics()->LineWidth : 1;
        const TRect r{0, 0, w, h};
        switch (FStyle) {
        case QL_Square: b->FillRect(r, fill); break;
        case QL_Rounded: b->RoundFillRect(r, 4 * lw, fill, 256, true, true, true, true); break;
        case QL_RoundedTop: b->RoundFillRect(r, 4 * lw, fill, 256, true, true, false, false); break;
        case QL_RoundedBottom: b->RoundFillRect(r, 4 * lw, fill, 256, false, false, true, true); break;
        case QL_RoundedSubtle: b->RoundFillRect(r, 2 * lw, fill, 256, true, true, true, true); break;
        }
    }
    // Tested after the fill, so a label without text still shows its background.
    if (!FQuickFont || FTextIntensity <= 0 || Caption().empty()) return;
    TRect t{0, 0, w, h};
    // Opens the side the text grows towards, as UpdateOutside does, so that spilling text is not
    // cut at the bounds.
    if (FOptions.Contains(loAutoSize) || FOptions.Contains(loAutoWidth)) {
        if (FAlignment == taRightJustify) t.Left = -Open;
        if (FAlignment == taLeftJustify) t.Right = Open;
    }
    if (FOptions.Contains(loShowDisabled)) --t.Bottom;
    if (!FOptions.Contains(loNoMoveUp)) --t.Top, --t.Bottom;
    const std::u16string text = platform::Utf8ToUtf16(Caption());
    // The quick font's own colour wins when it is set (not negative); otherwise the control's Font
    // supplies it.
    uint32_t color =
        FQuickFont->Color() >= 0 ? FQuickFont->ColorARGB() : PixelOfColor(uint32_t(vcl::ColorToRGB(Font().Color())));
    if (FOptions.Contains(loShowDisabled)) {
        const graphics::TShadePair shades = graphics::ShadePair(uint32_t(vcl::ColorToRGB(Color())), 86, 60);
        // The engraving: the light shade below and to the right, then the text in the dark one. The
        // bitmap takes whole-pixel rectangles, so the offset of 2/3 pixel across is drawn as one.
        TRect s = t;
        b->MoveOrigin(1, 1);
        b->DrawText(FQuickFont.get(), text, s, FTextFlags, PixelOfColor(shades.Light), 256);
        b->MoveOrigin(-1, -1);
        color = PixelOfColor(shades.Dark);
    }
    b->DrawText(FQuickFont.get(), text, t, FTextFlags, color, FTextIntensity);
}

// ---- bevel colours ------------------------------------------------------------------------------

int32_t BorderWidthOf(TQuickBorderStyle Style) {
    // Both tests depend on the order of TQuickBorderStyle: up to bsRaised 0, from bsDouble on 2,
    // between them 1. A new style must be inserted in the matching stretch.
    if (Style <= bsRaised) return 0;
    return Style >= bsDouble ? 2 : 1;
}

TBevelColors MakeBevelColors(uint32_t Base, int32_t Depth) {
    graphics::ColorShades s;
    graphics::InitShades(s, Base & 0xFFFFFF, double(Depth));
    return {Base & 0xFFFFFF, s.Dark, s.Light, s.Amount};
}

uint32_t TBevelColors::Corner(double Factor) const {
    graphics::ColorShades s{Base, Shadow, Highlight, Amount};
    return graphics::ShadeAt(s, Factor);
}

// ---- TQuickBorderedControl ----------------------------------------------------------------------

TQuickBorderedControl::TQuickBorderedControl(vcl::TComponent* AOwner) : TExtraQuickCustomControl(AOwner) {
    UpdateBevel();
}

bool TQuickBorderedControl::PaintedByRoot() {
    TPoint off;
    return RootOf(this, off) != this;
}

void TQuickBorderedControl::SetBorderStyle(TQuickBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    // The border's width is taken in MsgNcCalcSize, so the window is recreated to have it computed
    // afresh.
    if (HandleAllocated() && !PaintedByRoot()) RecreateWnd();
}

void TQuickBorderedControl::SetBevelDepth(int32_t Value) {
    FBevelDepth = Value;
    UpdateBevel();
    // Depth changes only the shades, not the width, so redrawing the frame suffices.
    if (HandleAllocated() && !PaintedByRoot())
        platform::RedrawWindow(FHandle, nullptr, nullptr, platform::RdwFrame | platform::RdwInvalidate);
}

void TQuickBorderedControl::UpdateBevel() {
    // Without a parent the base masks to 0, black; CMParentColorChanged recomputes the bevel
    // later.
    const vcl::TColor back = Parent() ? Parent()->GetBackColor() : vcl::TColor(0xFF000000);
    FBevel = MakeBevelColors(uint32_t(back), FBevelDepth);
}

void TQuickBorderedControl::CMParentColorChanged(vcl::TMessage& Message) {
    TExtraQuickCustomControl::CMParentColorChanged(Message);
    UpdateBevel();
}

void TQuickBorderedControl::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    switch (Message.Msg) {
    case MsgNcCalcSize: {
        TExtraQuickCustomControl::WndProc(Message);
        if (PaintedByRoot() || !Message.LParam) return;
        auto* r = reinterpret_cast<TIntRect*>(Message.LParam);
        // The clamps keep a tiny window's client area empty rather than inverted: with b = 2,
        // edges 0 and 1 become 2 and 2.
        const int32_t b = BorderWidthOf(FBorderStyle);
        *r = {r->Left + b, r->Top + b, std::max(r->Left + b, r->Right - b), std::max(r->Top + b, r->Bottom - b)};
        return;
    }
    case MsgNcHitTest: Message.Result = (FPaintFlags & pfSolid) ? HtClient : HtTransparent; return;
    case MsgNcPaint:
        if (FBorderStyle != bsNone && !PaintedByRoot()) {
            // WParam 1 stands for the whole frame; any other value is the region to update.
            PaintFrame(Message.WParam == 1 ? nullptr : reinterpret_cast<const TRegion*>(Message.WParam));
            Message.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TExtraQuickCustomControl::WndProc(Message);
}

void TQuickBorderedControl::PaintFrame(const platform::TRegion* Update) {
    using namespace platform;
    if (!HandleAllocated()) return;
    const TIntRect wr = GetWindowRect(FHandle);
    const TIntPoint co = platform::ClientToScreen(FHandle, {0, 0});
    const TIntRect cr = platform::GetClientRect(FHandle);
    const int32_t w = wr.Right - wr.Left, h = wr.Bottom - wr.Top;
    // The client area in window coordinates: a window at (100, 50) with its client origin at (102,
    // 52) and a 60 x 20 client gives {2, 2, 62, 22}.
    const TIntRect client{co.X - wr.Left, co.Y - wr.Top, co.X - wr.Left + cr.Right, co.Y - wr.Top + cr.Bottom};
    TRegion frame(TIntRect{0, 0, w, h});
    frame.Combine(frame, TRegion(client), TRegion::rgnDiff);
    if (Update) {
        TRegion u(*Update);
        // The update region arrives in screen coordinates, while the frame region starts at the
        // window's corner.
        u.Offset(-wr.Left, -wr.Top);
        frame.Combine(frame, u, TRegion::rgnAnd);
        if (frame.Empty()) return;
    }
    TDCHandle dc = GetWindowDC(FHandle);
    if (!dc) return;
    // Clipping to the frame keeps the drawing below off the client area.
    SelectClipRegion(dc, &frame);
    auto line = [&](int32_t L, int32_t T, int32_t R, int32_t B, uint32_t C) {
        FillSolidRect(dc, {L, T, R, B}, RGBOf(C));
    };
    auto box = [&](int32_t I, uint32_t TopLeft, uint32_t BottomRight) {
        line(I, I, w - I, I + 1, TopLeft);
        line(I, I, I + 1, h - I, TopLeft);
        line(I, h - I - 1, w - I, h - I, BottomRight);
        line(w - I - 1, I, w - I, h - I, BottomRight);
    };
    switch (FBorderStyle) {
    case bsRaised:
        box(0, FBevel.Highlight, FBevel.Shadow);
        line(0, 0, 1, 1, FBevel.Corner(1.75));
        break;
    case bsSingle:
    case bsDouble:
        box(0, FBevel.Shadow, FBevel.Highlight);
        // Drawn after the box, which would otherwise cover this blended corner pixel.
        line(w - 1, h - 1, w, h, FBevel.Corner(1.75));
        if (FBorderStyle == bsDouble) box(1, 0, 0);
        break;
    case bsFlatSingle:
    case bsFlatDouble:
        box(0, FBevel.Highlight, FBevel.Highlight);
        if (FBorderStyle == bsFlatDouble) box(1, 0, 0);
        break;
    case bsBlack: box(0, 0, 0); break;
    default: break;  // the width is reserved, nothing is drawn
    }
    ReleaseDC(FHandle, dc);
}

}  // namespace controls
