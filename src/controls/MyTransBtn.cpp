/*
 * Turns mouse, touch, accelerator and value changes into one pressed flag and paints a button,
 * check box or lamp from it. Input handlers call the virtual SetDown, which either repaints at
 * once or hands over to StartEffect; FXTick then moves FFXLevel between 0 and FXFull on the shared
 * timer, and painting reads that level. FPressState links MouseDown, MouseMove and MouseUp: 0 or 1
 * is the state before the press, 2 means no press is being tracked. Event handlers may destroy the
 * control in the middle of a method, so a Life() token is taken first and tested before members
 * are touched again.
 */
#include "controls/MyTransBtn.h"

#include <algorithm>
#include <cmath>

#include "controls/VectorWheelDraw.h"  // PixelOf
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/TextConv.h"
#include "platform/Windows.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"
#include "uikit/TouchTools.h"

namespace controls {

using vcl::TShiftState;

namespace {

// Rounds in the current floating-point mode; in the default one halves go to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double V) { return int32_t(std::nearbyint(V)); }

// The caption's "&" accelerator (the character after a single "&"), 0 when none.
char16_t CaptionAccel(const std::string& Caption) {
    // Stopping one short of the end keeps a trailing "&" from being read as an accelerator and
    // makes an empty caption return 0.
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&') continue;
        // A doubled "&" is skipped as a pair, so its second half cannot start an accelerator:
        // "A&&B&C" yields 'C'.
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        return char16_t(std::toupper(static_cast<unsigned char>(Caption[i + 1])));
    }
    return 0;
}

}  // namespace

// ---- TCustomQuickBtn ----------------------------------------------------------------------------

TCustomQuickBtn::TCustomQuickBtn(vcl::TComponent* AOwner) : TCustomSelector(AOwner) {
    ControlStyle -= vcl::csClickEvents;  // the press logic below decides when a click happens
    SetMinMax(1, 1);
    SetDefaultValue(0);
    SetColor(clWindowColor);
    QuickFont();
    UpdateFrameOffsets();
}

// The tick event is bound to this object; left registered, the timer would call into a destroyed
// control.
TCustomQuickBtn::~TCustomQuickBtn() { uikit::UnregisterAnimationsOf(this); }

void TCustomQuickBtn::SetOptions(TTransBtnOptions V) {
    if (V == FOptions) return;
    FOptions = V;
    // Transparency and the frame offsets are derived from the options, so both must be refreshed
    // whenever FOptions changes.
    SetTransparent(FOptions.Contains(tbTransparent));
    UpdateFrameOffsets();
    Invalidate();
}

void TCustomQuickBtn::SetStyle(TBtnFrameStyle V) {
    if (V == FStyle) return;
    FStyle = V;
    Invalidate();
}

void TCustomQuickBtn::SetSpacing(int32_t V) {
    FSpacing = V;
    Invalidate();
}

void TCustomQuickBtn::SetTextAlign(TTextAlign V) {
    FTextAlign = V;
    Invalidate();
}

void TCustomQuickBtn::SetExtraColor(int32_t V) {
    FExtraColor = V;
    Invalidate();
}

void TCustomQuickBtn::SetAllCorners(TBtnCornerStyle V) {
    TopLeftCorner = TopRightCorner = BottomRightCorner = BottomLeftCorner = V;
    Invalidate();
}

// Numbers the strip's frames in the order up, down, disabled, over, leaving no gap for an absent
// one. With all three options the offsets are 1, 2 and 3; with only the disabled option they are
// 0, 1 and 0. Offset 0 is the up frame and doubles as "no such frame".
void TCustomQuickBtn::UpdateFrameOffsets() {
    FDownOffset = FOptions.Contains(tbHasDownGlyph) ? 1 : 0;
    FDisabledOffset = FOptions.Contains(tbHasDisabledGlyph) ? FDownOffset + 1 : 0;
    FOverOffset = 0;
    if (FOptions.Contains(tbHasOnOverGlyph)) {
        FOverOffset = std::max(FDownOffset, FDisabledOffset) + 1;
        // Without a frame of its own, the down look borrows the over frame.
        if (!FOptions.Contains(tbHasDownGlyph)) FDownOffset = FOverOffset;
    }
}

void TCustomQuickBtn::SetGlyph(const graphics::TDIB* Strip, int32_t NumGlyphs) {
    if (!Strip || Strip->Width <= 0) {
        FGlyph.reset();
        FGlyphWidth = FGlyphHeight = 0;
    } else {
        FGlyph = std::make_unique<graphics::TDIB>();
        FGlyph->Assign(Strip);
        // The floor of 1 avoids a division by zero. The division truncates, so a strip 64 wide
        // with 3 frames gives 21 per frame and leaves the last column unused.
        FGlyphWidth = FGlyph->Width / std::max(1, NumGlyphs);
        FGlyphHeight = FGlyph->Height;
    }
    Invalidate();
}

void TCustomQuickBtn::Loaded() {
    TCustomSelector::Loaded();
    UpdateFrameOffsets();
    if (OnGetText) {
        std::string text = Caption();
        OnGetText(this, FDown ? 1 : 0, text);
        SetCaption(text);
    }
}

void TCustomQuickBtn::SetHighVisibility(THighVisibilityMode V) {
    TCustomSelector::SetHighVisibility(V);
    Invalidate();
}

void TCustomQuickBtn::Click() { TCustomSelector::Click(); }

void TCustomQuickBtn::SetValueEx(int32_t V, bool Notify) {
    // Any positive value counts as down. The comparison with FDown means Click runs only on a real
    // change, never when the same state is set again.
    const bool state = V > 0;
    if (state == FDown) return;
    auto life = Life();
    SetDown(state);
    if (!life.expired() && Notify) Click();
}

void TCustomQuickBtn::SetDown(bool Value) {
    FDown = Value;
    if (FOptions.Contains(tbDownArrow) && Value && uikit::FancyAnimations >= 2) FFlash = 1;
    const bool hv = HighVisibility && FHighVisibility != HV_Off;
    if (FFXType != FX_None && (FFXWhen == FX_OnPress || hv)) {
        // With no effect running, the level may still be below full although the button was down,
        // for example when the effect type was set during that time. Starting from full gives the
        // release something to fade from.
        if (!Value && FFXLevel < FXFull && !FFXRegistered) FFXLevel = FXFull;
        StartEffect(Value);
    } else {
        Invalidate();
    }
}

void TCustomQuickBtn::TakeState(bool Value) {
    // The value is stored before OnGetText runs, so a handler that reads it back sees the new
    // state.
    FValue = Value ? 1 : 0;
    if (OnGetText) {
        auto life = Life();
        std::string text = Caption();
        OnGetText(this, FValue, text);
        if (life.expired()) return;
        SetCaption(text);
    }
}

bool TCustomQuickBtn::OnScreen() const {
    if (ComponentState().Contains(vcl::csDesigning)) return false;
    // This option skips the visibility test below, so effects also run while the parent is hidden
    // or has no window.
    if (FOptions.Contains(tbHiddenAnim)) return true;
    const vcl::TWinControl* p = Parent();
    return p && p->HandleAllocated() && p->Showing();
}

void TCustomQuickBtn::StartEffect(bool T, bool OneShot) {
    // A reversing effect towards the other state runs to its end first.
    if (FTogglePending && FFXRegistered && FFXTarget != T) return;
    // High visibility can hold the target at the down look even when T is false. One-shots are
    // left out, since they have to come back.
    bool target = T;
    if (HighVisibility && !OneShot && FHighVisibility != HV_Off)
        target = T || FHighVisibility == HV_Always || (FDown && FHighVisibility == HV_OnDown);
    FFXTarget = target;
    FTogglePending = OneShot;
    if (OnScreen() && uikit::FancyAnimations > 0 && uikit::RegisterAnimation(FXEvent(), false)) {
        // The reading is dropped here; FXTick uses the next one as the length of its first step. A
        // run already in progress is not disturbed.
        if (!FFXRegistered) uikit::AnimElapsedMs();
        FFXRegistered = true;
        return;
    }
    if (OneShot) FFXTarget = !FFXTarget;  // the one-shot's end state: it comes back
    FTogglePending = false;
    // With no timer the level jumps to its end. StartEffect(true, true) has flipped its target to
    // false by now and so ends at level 0.
    FFXLevel = FFXTarget ? FXFull : 0;
    Invalidate();
}

// Moves the level by elapsed time times rate, so the duration does not depend on the tick
// interval. At the default attack of 85, ticks of 16 ms add 1360 each: nine reach 12240 and the
// tenth is clamped to 12288. The default release of 64 takes twelve such ticks.
void TCustomQuickBtn::FXTick() {
    const int32_t e = std::max(0, uikit::AnimElapsedMs());
    bool ended = false;
    if (FFXTarget) {
        // The 64-bit product keeps a long pause between ticks from overflowing before the clamp
        // applies.
        FFXLevel = int32_t(std::min<int64_t>(FXFull, int64_t(FFXLevel) + int64_t(e) * FFXAttack));
        ended = FFXLevel >= FXFull;
    } else {
        FFXLevel = int32_t(std::max<int64_t>(0, int64_t(FFXLevel) - int64_t(e) * FFXRelease));
        ended = FFXLevel <= 0;
    }
    if (ended) {
        // A one-shot turns round once because its flag is cleared below; a blink keeps turning for
        // as long as the button is down or hot. Clearing ended keeps the timer registered for the
        // way back.
        const bool reverse =
            FTogglePending || (FFXBlink == FX_BlinkOnPress && FDown) || (FFXBlink == FX_BlinkOnOver && FHot);
        if (reverse) {
            FTogglePending = false;
            FFXTarget = !FFXTarget;
            ended = false;
        }
    }
    // Exponential decay to 1 percent in 650 ms. Since powers multiply, two short ticks give the
    // same result as one long tick.
    FFlash = float(FFlash * std::pow(0.01, e / 650.0));
    FPulse = float(FPulse * std::pow(0.01, e / 450.0));
    // The decay alone would approach zero without a definite end and keep the timer busy. From 1,
    // the cut-off is reached after roughly 1.2 seconds.
    if (FFlash < 1.0f / 4096) FFlash = 0;
    if (FPulse < 1.0f / 4096) FPulse = 0;
    Invalidate();
    // Once the level rests at its end, ended comes out true again on later ticks, so the timer
    // stays on just until both decays have run out.
    if (ended && FFlash == 0 && FPulse == 0) {
        uikit::UnregisterAnimation(FXEvent());
        FFXRegistered = false;
    }
}

void TCustomQuickBtn::SetHot(bool Hot) {
    // MouseMove calls this on each move during a press; without the early return every one would
    // restart the hover effect.
    if (Hot == FHot) return;
    FHot = Hot;
    if (FFXWhen == FX_OnOver && FFXType != FX_None) StartEffect(Hot);
    if (FOptions.Contains(tbOnOver)) Invalidate();
}

void TCustomQuickBtn::CMMouseEnter(vcl::TMessage& Message) {
    TCustomSelector::CMMouseEnter(Message);
    const platform::TWindowHandle cap = platform::GetCapture();
    // The control has no window of its own, so a capture held by the parent's window may belong to
    // this control and still allows hover. A capture held by any other window blocks it.
    SetHot(IsEnabledInTree() && (!cap || (Parent() && Parent()->WindowHandle() == cap)));
}

void TCustomQuickBtn::CMMouseLeave(vcl::TMessage& Message) {
    TCustomSelector::CMMouseLeave(Message);
    SetHot(false);
}

void TCustomQuickBtn::CMEnabledChanged(vcl::TMessage& Message) {
    // A running effect is cut short to its end state.
    if (FFXRegistered) {
        uikit::UnregisterAnimation(FXEvent());
        FFXRegistered = false;
        FTogglePending = false;
        FFXLevel = FFXTarget ? FXFull : 0;
    }
    if (!Enabled()) FHot = false;
    TCustomSelector::CMEnabledChanged(Message);
}

void TCustomQuickBtn::WMContextMenu(vcl::TMessage& Message) {
    TCustomSelector::WMContextMenu(Message);
    Message.Result = 1;  // always reported handled
}

void TCustomQuickBtn::MouseDown(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    // On a touch control, touch input arrives through DoTouch, whose replay carries ssCommand.
    // Touch messages without that bit are dropped, or one contact would press twice.
    if (ControlStyle.Contains(vcl::csTouch) && Shift.Contains(vcl::ssTouch) && !Shift.Contains(vcl::ssCommand)) return;
    TCustomSelector::MouseDown(Button, Shift, X, Y);
    if (life.expired() || !IsEnabledInTree() || Button != vcl::mbLeft) return;
    FTouchPress = Shift.Contains(vcl::ssTouch) || Shift.Contains(vcl::ssPen);
    // Must be read before SetDown below changes FDown, because MouseMove needs the earlier state
    // to go back to.
    FPressState = FDown ? 1 : 0;
    if (FOptions.Contains(tbNoRelease) && FDown) {
        // A button that is already down stays down: 2 makes the following move and release leave
        // it alone.
        FPressState = 2;
        return;
    }
    SetDown(FPressState == 0);
    if (life.expired()) return;
    SetHot(true);
    if (FOptions.Contains(tbDirectClick)) {
        // The click happens on the press here, so a staying button is finished at once; 2 stops
        // MouseMove from undoing the new state. Without tbStayDown the press stays tracked and
        // MouseUp lets the button up.
        if (FOptions2.Contains(tbStayDown)) FPressState = 2;
        // A touch does not hover, so an over effect is played once, forth and back, as the
        // response to the press.
        if (FTouchPress && FFXWhen == FX_OnOver) StartEffect(true, true);
        Click();
    }
}

void TCustomQuickBtn::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    if (FPressState != 2 && !FOptions.Contains(tbNoLostFocus)) {
        const TRect c = ClientRect();
        const bool inside = X >= c.Left && X < c.Right && Y >= c.Top && Y < c.Bottom;
        // Inside, the button shows the opposite of its state before the press; outside, it shows
        // that state again. Pressed from up (0), inside gives down and outside gives up; pressed
        // from down (1), it is the reverse.
        const bool want = (FPressState == 1) != inside;
        if (want != FDown) SetDown(want);
        if (life.expired()) return;
        SetHot(inside);
    }
    TCustomSelector::MouseMove(Shift, X, Y);
}

void TCustomQuickBtn::MouseUp(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    if (Button == vcl::mbLeft) {
        const bool pressing = FPressState != 2;
        // A release counts as a click only while the button is hot, so dragging off before letting
        // go cancels it.
        if (!FOptions.Contains(tbDirectClick) && pressing && FHot) {
            if (FTouchPress && FFXWhen == FX_OnOver) StartEffect(true, true);
            // Click comes before the button is let up below, so a handler still sees it in its
            // pressed state.
            Click();
            if (life.expired()) return;
        }
        if (IsEnabledInTree() && pressing) {
            // The press is closed before SetDown, so anything that call triggers finds no press in
            // progress.
            FPressState = 2;
            if (!FOptions2.Contains(tbStayDown) && !FOptions.Contains(tbOnOver)) SetDown(false);
            if (life.expired()) return;
            if (FTouchPress) SetHot(false);
        }
        ReleaseMouse(this);
    }
    TCustomSelector::MouseUp(Button, Shift, X, Y);
}

bool TCustomQuickBtn::DialogChar(char16_t Key, bool Repeat) {
    // Auto-repeat is refused because a held key would otherwise keep toggling a staying button.
    if (FAccelKey == NoAccelKey || Repeat || Key == 0) return false;
    if (KitCaptureControl() && KitCaptureControl() != this) return false;
    // Only ASCII is upper-cased; other characters have to match exactly.
    const char16_t upper = Key < 128 ? char16_t(std::toupper(int(Key))) : Key;
    const bool match = (FAccelKey != 0 && upper == char16_t(std::toupper(FAccelKey))) ||
                       (upper == CaptionAccel(Caption()) && upper != 0);
    if (!match || !IsEnabledInTree()) return false;
    // A staying button toggles and gets its Click through SetValueEx; a momentary one clicks
    // without changing its look.
    if (FOptions2.Contains(tbStayDown)) SetValueEx(FDown ? 0 : 1, true);
    else Click();
    return true;
}

// A hidden control takes no accelerator.
void TCustomQuickBtn::CMDialogChar(vcl::TMessage& Message) {
    // Bit 30 of a character message's LParam is set when the key was already down before the
    // message.
    constexpr intptr_t repeatBit = intptr_t(1) << 30;
    if (Showing() && DialogChar(char16_t(Message.WParam), (Message.LParam & repeatBit) != 0)) Message.Result = 1;
}

void TCustomQuickBtn::DoTouch() {
    auto life = Life();
    TCustomSelector::DoTouch();
    if (life.expired()) return;
    const uikit::TTouchPoint* p = uikit::TouchEngine.Touch(0);
    if (!p || !p->IsNewOnTarget()) return;
    // The replay bit (ssCommand) tells these from the mouse messages the system makes from touch.
    const TShiftState shift = vcl::GetShiftState() + TShiftState{vcl::ssLeft, vcl::ssTouch, vcl::ssCommand};
    const int32_t x = Nearest(p->X), y = Nearest(p->Y);
    if (p->IsDown()) MouseDown(vcl::mbLeft, shift, x, y);
    else if (p->IsUp()) MouseUp(vcl::mbLeft, shift, x, y);
    else MouseMove(shift, x, y);
}

// ---- painting -----------------------------------------------------------------------------------

void TCustomQuickBtn::PaintFrame(graphics::TDIB& B, TRect& R) {
    const uikit::TDispMetrics* m = DispMetrics();
    const int32_t lw = m ? m->LineWidth : 1;
    const uint32_t face = PixelOfColor(uint32_t(vcl::ColorToRGB(Color())));
    const graphics::TShadePair shades = graphics::ShadePair(face, 86, 86);
    // The comparison relies on the enum order: the styles declared before FS_VectorTransparent
    // take the simple bevel path. R is narrowed along the way, and Paint lays out glyph and
    // caption in what is left.
    if (FStyle < FS_VectorTransparent) {
        if (FOptions.Contains(tbBorder)) {
            B.FrameRect(R, shades.Dark, 256, lw);
            R = {R.Left + lw, R.Top + lw, R.Right - lw, R.Bottom - lw};
        }
        if (FStyle == FS_Bitmap || FStyle == FS_Transparent) return;
        // The bitmap-era styles share one simple look: a face with a bevel that sinks when down.
        B.FillRect(R, face);
        if (FDown) B.BevelRect(R, shades.Dark, shades.Light, 256);
        else B.BevelRect(R, shades.Light, shades.Dark, 256);
        return;
    }
    if (FStyle == FS_VectorTransparent) return;
    // The vector styles: a rounded face blended towards its dark shade by the FX amount.
    const float amount = FFXType == FX_Blend ? float(FFXLevel) / FXFull : (FDown ? 1.0f : 0.0f);
    // A quarter of the height but at least 2, so a face 40 high gets a radius of 10. The top-left
    // corner alone decides whether there is a radius; the flags below then pick which corners use
    // it.
    const int32_t radius = TopLeftCorner == BC_Square ? 0 : std::max(2, (R.Bottom - R.Top) / 4);
    const uint32_t top = graphics::MixColor(shades.Dark, shades.Light, int32_t(amount * 256));
    B.RoundGradientRect(R, radius, top, face, 256, TopLeftCorner != BC_Square, TopRightCorner != BC_Square,
                        BottomLeftCorner != BC_Square, BottomRightCorner != BC_Square);
    if (!FOptions.Contains(tbNoAutoMargins)) R = {R.Left + lw, R.Top + lw, R.Right - lw, R.Bottom - lw};
}

TRect TCustomQuickBtn::GlyphRect(const TRect& C) const {
    const int32_t gw = FGlyphWidth, gh = FGlyphHeight, s = FSpacing;
    int32_t top = C.Top + (C.Bottom - C.Top - gh) / 2, left = C.Left + (C.Right - C.Left - gw) / 2;
    // The glyph goes to the side opposite the text, and an axis the alignment does not name stays
    // centred. In a content area 40 high with a glyph of 16 and spacing 2, centred gives top 12
    // and ttaTop gives 22.
    switch (FTextAlign) {
    case ttaBottomRight:
    case ttaBottom:
    case ttaBottomLeft: top = C.Top + s; break;
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight: top = C.Bottom - gh - s; break;
    default: break;
    }
    switch (FTextAlign) {
    case ttaLeft:
    case ttaBitmapLeft: left = C.Right - gw - s; break;
    case ttaRight:
    case ttaBitmapRight: left = C.Left + s; break;
    default: break;
    }
    return {left, top, left + gw, top + gh};
}

void TCustomQuickBtn::DrawGlyph(TRect R) {
    graphics::TDIB* b = Bitmap();
    if (!b || !FGlyph || FGlyphWidth <= 0) return;
    auto frame = [&](int32_t k, int32_t alpha) {
        const TRect src{k * FGlyphWidth, 0, (k + 1) * FGlyphWidth, FGlyphHeight};
        // A frame that would run past the strip is not drawn, so an option without its frame
        // leaves the glyph out.
        if (src.Right <= FGlyph->Width) FGlyph->AlphaDraw(*b, R.Left, R.Top, src, alpha);
    };
    if (!IsEnabledInTree() && FDisabledOffset) return frame(FDisabledOffset, 256);
    if (FFXType == FX_Blend || FFXType == FX_HRasterBlend) {
        // Dividing by 48 maps 0..12288 to 0..256. At level 6144 the down frame is laid over the up
        // frame at 128; at 256 the up frame is skipped, as the down frame replaces it.
        const int32_t a = FFXLevel / 48;
        if (a < 256) frame(0, 256);
        if (a > 0) frame(FDownOffset, a);  // the row-wise wipe is drawn as a plain blend
        return;
    }
    frame(FDown ? FDownOffset : FHot && FOverOffset ? FOverOffset : 0, 256);
}

void TCustomQuickBtn::PaintCaption(graphics::TDIB& B, const TRect& C, const TRect& G) {
    if (Caption().empty() || !FQuickFont) return;
    // The handler takes the place of the built-in caption. It may destroy the control, which is
    // why Paint tests its token after this method returns.
    if (OnPaintCaption) return OnPaintCaption(this);
    TRect t{C.Left + FSpacing, C.Top + FSpacing, C.Right - FSpacing, C.Bottom - FSpacing};
    switch (FTextAlign) {
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight: t.Bottom = G.Top - FSpacing; break;
    case ttaBitmapLeft: t.Right = G.Left - FSpacing; break;
    case ttaBitmapRight: t.Left = G.Right + FSpacing; break;
    default: break;
    }
    uint32_t flags = FOptions.Contains(tbTextMidEllipsis) ? 0x100100 : 0x100040;
    if (FOptions.Contains(tbTextFillWidth)) flags += 0x2000;
    const uint32_t v = FOptions.Contains(tbTextCenterGlyph) ? 40 : FOptions.Contains(tbTextCenterUpper) ? 32 : 24;
    switch (FTextAlign) {
    case ttaTop: flags += 2; break;
    case ttaTopRight: flags += 1; break;
    case ttaRight: flags += 1 + v; break;
    case ttaBottomRight: flags += 0x11; break;
    case ttaBottom: flags += 0x12; break;
    case ttaBottomLeft: flags += 0x10; break;
    case ttaLeft: flags += v; break;
    case ttaBitmapLeft: flags += 1 + v; break;
    case ttaBitmapRight: flags += v; break;
    case ttaTopLeft: break;
    default: flags += 2 + v; break;
    }
    const uint32_t face = uint32_t(vcl::ColorToRGB(Color()));
    uint32_t color =
        FQuickFont->Color() >= 0 ? FQuickFont->ColorARGB() : PixelOfColor(uint32_t(vcl::ColorToRGB(Font().Color())));
    const bool lit = (FOptions.Contains(tbHighlight) && (FDown || (FHot && FOptions.Contains(tbOnOver)))) ||
                     (FOptions.Contains(tbDownArrow) && FDown && FStyle != FS_Pad && FStyle != FS_Pad2Color);
    if (lit) {
        if (FExtraColor != 0 && (FStyle == FS_Transparent || FStyle == FS_VectorTransparent))
            color = PixelOf(FExtraColor);
        else color = graphics::MixColor(color, PixelOfColor(face), 352);
    }
    const std::u16string text = platform::Utf8ToUtf16(Caption());
    // tbShowDisabled changes only the look here; the input handlers test IsEnabledInTree and keep
    // working.
    const bool disabled = !IsEnabledInTree() || FOptions.Contains(tbShowDisabled);
    TRect r = t;
    if (disabled && FStyle < FS_VectorTransparent && FStyle != FS_Glass) {
        const graphics::TShadePair shades = graphics::ShadePair(PixelOfColor(face), 96, 60);
        // The light copy is drawn one pixel down and right, then the dark one over it, for an
        // engraved look. The two origin moves must cancel out, or everything painted later would
        // be displaced.
        B.MoveOrigin(1, 1);
        B.DrawText(FQuickFont.get(), text, r, flags, shades.Light, 256);
        B.MoveOrigin(-1, -1);
        // Starts the second pass from the same rectangle, whatever the first did to r.
        r = t;
        B.DrawText(FQuickFont.get(), text, r, flags, shades.Dark, 272);
        return;
    }
    B.DrawText(FQuickFont.get(), text, r, flags, color, disabled ? 100 : 272);
}

void TCustomQuickBtn::Paint() {
    graphics::TDIB* b = Bitmap();
    if (!b) return;
    auto life = Life();
    TRect c = ClientRect();
    c = {std::max(0, c.Left), std::max(0, c.Top), std::min(Width(), c.Right), std::min(Height(), c.Bottom)};
    PaintFrame(*b, c);
    if (FOptions.Contains(tbShowPressed) && FDown) {
        const uikit::TDispMetrics* m = DispMetrics();
        // From FS_VectorTransparent to FS_Channel in enum order, a pressed button sinks straight
        // down; other styles also move one pixel right. The drop is half the line width rounded
        // up: 1 for widths 1 and 2, 2 for width 3.
        const int32_t dx = FStyle >= FS_VectorTransparent && FStyle <= FS_Channel ? 0 : 1;
        const int32_t dy = ((m ? m->LineWidth : 1) + 1) / 2;
        c = {c.Left + dx, c.Top + dy, c.Right + dx, c.Bottom + dy};
    }
    // Computed after the shift, so glyph and caption move together.
    const TRect g = GlyphRect(c);
    DrawGlyph(g);
    if (life.expired()) return;
    if (FStyle != FS_Bitmap) PaintCaption(*b, c, g);
    if (life.expired()) return;
    if (OnPaint) OnPaint(this);
}

// ---- TQuickBtn and TQuickCheckBox ---------------------------------------------------------------

void TCustomQuickBtn::SetDownWithValue(bool Value) {
    auto life = Life();
    // Comparing first keeps OnGetText from running again when the value already matches, as when
    // MouseMove returns to an earlier state.
    if (FValue != (Value ? 1 : 0)) TakeState(Value);
    // The class name makes this a non-virtual call. A plain SetDown would dispatch to the derived
    // override, which calls this method again without end.
    if (!life.expired()) TCustomQuickBtn::SetDown(Value);
}

void TQuickBtn::SetDown(bool Value) { SetDownWithValue(Value); }

TQuickCheckBox::TQuickCheckBox(vcl::TComponent* AOwner) : TCustomQuickBtn(AOwner) {
    FStyle = FS_Plain;
    FSpacing = 4;
    FTextAlign = ttaBitmapRight;
    PopupAlign = Popup_Normal;
}

void TQuickCheckBox::SetDown(bool Value) { SetDownWithValue(Value); }

// ---- TVectorCheckBox ----------------------------------------------------------------------------

TVectorCheckBox::TVectorCheckBox(vcl::TComponent* AOwner) : TQuickCheckBox(AOwner) {
    FStyle = FS_VectorTransparent;
    FExtraColor = clNone;
    // Written straight into the set, bypassing SetOptions, so SetTransparent has to be called by
    // hand.
    FOptions += tbTransparent;
    SetTransparent(true);
    UpdateCheckSize();
}

void TVectorCheckBox::SetCheckSize(int32_t V) {
    FCheckSize = std::max(0, V);
    UpdateCheckSize();
    Invalidate();
}

void TVectorCheckBox::UpdateCheckSize() {
    // Drops a measurement still waiting, which would otherwise overwrite a size set explicitly
    // afterwards.
    FSizeFont.reset();
    if (FCheckSize <= 0 && FQuickFont) {
        FSizeFont = std::make_unique<uikit::TQuickFont>();
        FSizeFont->AssignDescription(*FQuickFont);
        FSizeHeight = Height();
        return;
    }
    const int32_t s = FCheckSize > 0 ? FCheckSize : std::min(Height(), Height() / 4);
    FGlyphWidth = FGlyphHeight = std::max(0, s);
}

void TVectorCheckBox::MeasureCheckSize() {
    if (!FSizeFont) return;
    // The font's extent is kept between a quarter of the height and the full height. At height 24,
    // an extent of 13 stays 13, 4 becomes 6 and 40 becomes 24.
    const int32_t s = std::min(FSizeHeight, std::max(FSizeHeight / 4, FSizeFont->OddExtent(1)));
    FSizeFont.reset();
    FGlyphWidth = FGlyphHeight = std::max(0, s);
}

int32_t TVectorCheckBox::GlyphWidth() {
    MeasureCheckSize();
    return FGlyphWidth;
}

int32_t TVectorCheckBox::GlyphHeight() {
    MeasureCheckSize();
    return FGlyphHeight;
}

void TVectorCheckBox::Paint() {
    // Must come before the base Paint, whose GlyphRect reads the size fields directly and not
    // through the measuring getters.
    MeasureCheckSize();
    TQuickCheckBox::Paint();
}

void TVectorCheckBox::Loaded() {
    TQuickCheckBox::Loaded();
    UpdateCheckSize();
}

void TVectorCheckBox::Resize() {
    UpdateCheckSize();
    TQuickCheckBox::Resize();
}

void TVectorCheckBox::ChangeScale(int32_t M, int32_t D) {
    // Truncates, so 13 scaled by 3/2 gives 19. A size of 0 stays 0 and thus automatic.
    if (D != 0 && FCheckSize > 0) FCheckSize = int32_t(int64_t(FCheckSize) * M / D);
    TQuickCheckBox::ChangeScale(M, D);
    // Runs after the base call, so an automatic size is taken from the height and font that call
    // leaves behind.
    UpdateCheckSize();
}

void TVectorCheckBox::DrawGlyph(TRect R) {
    graphics::TDIB* b = Bitmap();
    // The lamp follows FFXLevel and not FDown, so its colour fades along with the effect.
    if (!b || FGlyphWidth <= 0) return;
    const uikit::TDispMetrics* m = DispMetrics();
    const float lw = m ? m->LineWidthF : 1.0f;
    if (CheckStyle == VCS_RoundLed || CheckStyle == VCS_RoundLed2 || CheckStyle == VCS_RoundLed3)
        return PaintRoundLed(*b, R, FGlyphWidth, FFXLevel, CheckOffColor, CheckOnColor, CheckGlossColor, FExtraColor,
                             lw);
    // The other lamps are drawn as plain shapes in the lamp colour.
    const uint32_t lamp =
        graphics::MixColor(PixelOf(CheckOnColor), PixelOf(CheckOffColor), FFXLevel / 48) | 0xFF000000u;
    if (CheckStyle == VCS_FlatRound || CheckStyle == VCS_Dizeda) {
        // Half a pixel is taken off because Disc counts from pixel centres: edges 0 and 16 have
        // their middle at 7.5.
        const float cx = float(R.Left + R.Right) / 2 - 0.5f, cy = float(R.Top + R.Bottom) / 2 - 0.5f;
        b->Disc(cx, cy, 0, float(FGlyphWidth) / 2, lamp, 1);
        return;
    }
    TRect r = R;
    if (CheckStyle == VCS_RectangleLed)
        r = {R.Left, R.Top + (R.Bottom - R.Top) / 4, R.Right, R.Bottom - (R.Bottom - R.Top) / 4};
    if (CheckStyle == VCS_RectangleLedVert)
        r = {R.Left + (R.Right - R.Left) / 4, R.Top, R.Right - (R.Right - R.Left) / 4, R.Bottom};
    b->FillRect(r, lamp);
}

void PaintRoundLed(graphics::TDIB& B, TRect R, int32_t CheckSize, int32_t Level, int32_t OffColor, int32_t OnColor,
                   int32_t GlossColor, int32_t ExtraColor, float LineWidthF) {
    if (CheckSize <= 0) return;
    const double cx = (R.Left + R.Right) / 2.0, cy = (R.Top + R.Bottom) / 2.0;  // continuous coordinates
    const float px = float(cx - 0.5), py = float(cy - 0.5);                     // pixel-centre ones
    const double r = CheckSize / 2.0;
    // Two sevenths of the radius, at least 2 and at most three line widths. With a line width of
    // 1, size 16 gives a rim of 2 and an inner radius of 6; size 28 would give 4 but is capped to
    // 3, leaving 11.
    const double w = std::min(3.0 * LineWidthF, std::max(2.0, double(Nearest(r * 2 / 7))));
    const double inner = r - w;
    const double q = std::max(1.5, w / 2 + 0.25);
    const int32_t t = std::clamp(Level, 0, FXFull) / 48;
    const uint32_t off = PixelOf(OffColor);
    const uint32_t lamp = graphics::MixColor(PixelOf(OnColor), off, t) | 0xFF000000u;
    // Brightness from the Rec. 601 weights, scaled to just under 1. It sets how far the unlit
    // gloss departs from the off colour: a mid grey of 128 gives 0.5, hence an adjustment of 128.
    const double luma = (0.299 * ((off >> 16) & 0xFF) + 0.587 * ((off >> 8) & 0xFF) + 0.114 * (off & 0xFF)) / 256;
    const uint32_t gloss =
        graphics::MixColor(PixelOf(GlossColor), graphics::AdjustColor(off, Nearest(256 * luma)), t) | 0xFF000000u;
    const uint32_t ring = ExtraColor != clNone ? PixelOf(ExtraColor) : graphics::AdjustColor(lamp, -176);
    // The ring begins about 0.6 pixel inside the body's edge and the body is painted over it, so
    // no background shows at the seam.
    B.Disc(px, py, float(inner - 0.607107), float(r + 1 - q), ring, 0.8f);
    B.Disc(px, py, 0, float(inner + 0.1), graphics::AdjustColor(lamp, -8), 1.0f);
    B.Disc(px, py, float(r + 0.5 - q), float(r + 0.5), 0xFFFFFFFFu, 0.3f);
    // The gloss layers: the renderer takes a two-colour span, so each span shape is given by its
    // value at the middle entry (the split), a two-piece fit of the curve.
    auto mid = [&](double tm) {
        auto lane = [&](int sh) {
            const double a = (lamp >> sh) & 0xFF, b = (gloss >> sh) & 0xFF;
            return uint32_t(std::clamp(std::nearbyint(a + tm * (b - a)), 0.0, 255.0)) << sh;
        };
        return lane(24) | lane(16) | lane(8) | lane(0);
    };
    graphics::IVectorRenderer& v = graphics::VectorOf(B);
    const double g = inner - 1;
    // Small lamps end here with the discs alone: size 4 has an inner radius of 0, which makes g
    // negative.
    if (!(g > 0)) return;
    const double s = 128.0 / 255;
    // An exponential scaled to run from 0 to 1. At the split it is only about 0.06, so this layer
    // is still close to the lamp colour halfway along.
    const double t1 = (std::exp(5.6 * s) - 1) / (std::exp(5.6) - 1);
    v.NewPath();
    v.Ellipse(cx, cy, 0.95 * g, g, false);
    B.RadialGradientSpan(cx, cy + g + 0.5, 2 * g, lamp, gloss, 256, 128, mid(t1));
    v.Fill(dspipp::VR_NonZero);
    const double g2 = g - 0.22, o = std::max(0.5, 0.065 * g2);
    if (!(g2 - o > 0)) return;
    // Almost linear, about 0.46 at the split, so the second layer blends evenly where the first
    // rises late.
    const double t2 = s + 0.1 * (s * s * s - s);
    v.NewPath();
    // Moving the centre by o and shortening the half-height by o keeps the bottom edge at cy + g2,
    // while the top edge draws in by 2 * o.
    v.Ellipse(cx, cy + o, 0.95 * g2, g2 - o, false);
    B.RadialGradientSpan(cx, cy - g2 + 0.5, 1.4 * 2 * g2, lamp, gloss, 256, 128, mid(t2));
    v.Fill(dspipp::VR_NonZero);
}

}  // namespace controls
