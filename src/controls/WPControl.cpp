// The wallpaper panel, the editor's panel and the borderless form family.
#include "controls/WPControl.h"

#include <algorithm>
#include <cmath>

#include "graphics/GraphUtils.h"
#include "platform/Windows.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"

namespace controls {

// Position limits, snapping and the moving of child forms run just while this is 0. Code that sets
// bounds which must be taken exactly raises it first and lowers it again afterwards.
int32_t WPSizingLock = 0;
// Set when a form is activated and left alone when it is deactivated, so it still names the last
// active form while another kind of window has the focus. The destructor clears it, or it would
// dangle.
TCustomWPForm* TCustomWPForm::LastActive = nullptr;

namespace {

// The product is formed in 64 bits so that large coordinates don't overflow. The division
// truncates towards zero and does not round: 5 * 3 / 2 gives 7, and -5 gives -7.
int32_t MulDivInt(int32_t V, int32_t M, int32_t D) { return int32_t(int64_t(V) * M / D); }

TRect ScaledRect(const TRect& R, int32_t M, int32_t D) {
    return {MulDivInt(R.Left, M, D), MulDivInt(R.Top, M, D), MulDivInt(R.Right, M, D), MulDivInt(R.Bottom, M, D)};
}

// The union of all monitors' work areas (screen pixels).
TRect WorkAreaUnion() {
    TRect u;
    // Tells the first monitor found from later ones. Without it the union would start from u's own
    // initial value and could take in the point (0, 0) although no monitor reaches it.
    bool any = false;
    const int32_t n = std::max(1, platform::GetSystemMetrics(platform::SmCMonitors));
    for (int32_t i = 0; i < n; ++i) {
        platform::TMonitorInfo m;
        // A monitor that can't be queried is skipped, so the result covers those that answered.
        if (!platform::GetMonitorInfo(i, m)) continue;
        const TRect w = m.WorkArea;
        u = any ? TRect{std::min(u.Left, w.Left), std::min(u.Top, w.Top), std::max(u.Right, w.Right),
                        std::max(u.Bottom, w.Bottom)}
                : w;
        any = true;
    }
    return u;
}

// The screen's edges as targets of SnapRect, which snaps to a target's outline from outside: four
// slabs around Area, each reaching far beyond its other edges so that only the edge it shares
// with Area can be met.
void AddEdgeSlabs(std::vector<TRect>& Targets, const TRect& Area) {
    constexpr int32_t reach = platform::MaxWindowExtent;
    Targets.push_back({Area.Left - reach, Area.Top - reach, Area.Left, Area.Bottom + reach});
    Targets.push_back({Area.Right, Area.Top - reach, Area.Right + reach, Area.Bottom + reach});
    Targets.push_back({Area.Left - reach, Area.Top - reach, Area.Right + reach, Area.Top});
    Targets.push_back({Area.Left - reach, Area.Bottom, Area.Right + reach, Area.Bottom + reach});
}

// The nearest whole multiple of Step to V, within [Lo, Hi] when one lies there (else V clamped).
int32_t SnapToStep(int32_t V, int32_t Step, int32_t Lo, int32_t Hi) {
    // The upper bound is raised to Lo when the range is inverted, since std::clamp needs its
    // bounds in order.
    if (Step <= 1) return std::clamp(V, Lo, std::max(Lo, Hi));
    // Adding half a step before the division rounds to the nearest multiple. The bounds are
    // rounded inwards, so a clamped result is still a multiple: V 107, Step 10, Lo 25, Hi 98 gives
    // k 110, lo 30, hi 90 and so 90. With Lo 21 and Hi 28, lo is 30 and hi 20: no multiple fits,
    // and the plain clamp is used.
    int64_t k = (int64_t(V) + Step / 2) / Step * Step;
    const int64_t lo = (int64_t(Lo) + Step - 1) / Step * Step, hi = int64_t(Hi) / Step * Step;
    if (lo > hi) return std::clamp(V, Lo, std::max(Lo, Hi));
    return int32_t(std::clamp(k, lo, hi));
}

// Copies Area of Bitmap (drawing coordinates = the context's logical ones) to a context.
void BlitToDC(TDIB& Bitmap, platform::TDCHandle DC, const TRect& Area) {
    if (!Bitmap.SharedImage) return;
    // Adding the origin turns drawing coordinates into pixel positions on the surface. The callers
    // move the origin by minus the box's corner, so the box's top left is read from pixel (0, 0).
    const TRect src = MovedRect(Area, Bitmap.OriginX, Bitmap.OriginY);
    platform::StretchBitsToDC(DC, Area, Bitmap.SharedImage->Surface(), src, platform::SRCCOPY);
}

}  // namespace

// ---- tiling arithmetic --------------------------------------------------------------------------

std::vector<TTileBand> TileBands(int32_t Extent, int32_t Size, int32_t Head, int32_t Tail, int32_t Limit) {
    // Splits one axis into head, repeated middle and tail, with the tail flush with the far end.
    // Extent 100, Size 30, Head 5 and Tail 5 give source 0..25 at 0, then 5..25 at 25, 45 and 65,
    // a cut 5..15 at 85, and the tail 25..30 at 95.
    std::vector<TTileBand> r;
    if (Extent <= 0 || Size <= 0) return r;
    // Head is clamped first and Tail gets at most what is left, so the two can't overlap in the
    // source and the middle's length can't be negative.
    Head = std::clamp(Head, 0, Size), Tail = std::clamp(Tail, 0, Size - Head);
    Limit = std::min(Limit, Extent);
    // The first band holds the head and the first run of the middle together. When Extent is
    // shorter than Size it is cut so that the tail still fits: Extent 20, Size 30, Tail 5 gives
    // 0..15 at 0 and 25..30 at 15.
    const int32_t firstEnd = std::min(Extent, Size) - Tail;  // the first band ends here
    if (firstEnd > 0) r.push_back({0, firstEnd, 0});
    const int32_t middle = Size - Tail - Head;
    int32_t y = std::max(firstEnd, 0);
    // A middle of zero length would never advance y, hence the first test. Limit ends the
    // repetition where nothing further can be visible, which saves work for a large Extent with a
    // small clip.
    while (middle > 0 && y < Extent - Tail && y < Limit) {
        const int32_t len = std::min(middle, Extent - Tail - y);
        r.push_back({Head, Head + len, y});
        y += len;
    }
    // If Extent is less than Tail the tail starts at a negative Dst; the target's clipping has to
    // cut it.
    if (Tail > 0 && Extent - Tail < Limit) r.push_back({Size - Tail, Size, Extent - Tail});
    return r;
}

// W and H span the whole surface that carries the pattern. Offset is the place in that surface
// where the target's (0, 0) lies, so several targets can show matching parts of one pattern. With
// Offset.X 8, a column with Dst 20 is drawn at 12.
void TileWallpaper(const TDIB& Wallpaper, TDIB& Target, int32_t W, int32_t H, const TRect& Border, TPoint Offset) {
    if (Wallpaper.Empty()) return;
    const TRect clip = Target.ClipRect;
    // The bands are in surface coordinates while the clip is in target coordinates, so Offset is
    // added to the clip's end to form the limit.
    const std::vector<TTileBand> rows =
        TileBands(H, Wallpaper.Height, Border.Top, Border.Bottom, clip.Bottom + Offset.Y);
    const std::vector<TTileBand> cols = TileBands(W, Wallpaper.Width, Border.Left, Border.Right, clip.Right + Offset.X);
    for (const TTileBand& r : rows) {
        // TileBands limits the far end alone. Bands that lie before the clip, or wholly past it,
        // are dropped here.
        if (r.Dst - Offset.Y >= clip.Bottom || r.Dst + (r.SrcEnd - r.SrcStart) - Offset.Y <= clip.Top) continue;
        for (const TTileBand& c : cols) {
            if (c.Dst - Offset.X >= clip.Right || c.Dst + (c.SrcEnd - c.SrcStart) - Offset.X <= clip.Left) continue;
            // Band positions count from the bitmap's first pixel, and CopyRect is given drawing
            // coordinates, so the wallpaper's own origin is subtracted.
            Wallpaper.CopyRect(Target, c.Dst - Offset.X, r.Dst - Offset.Y,
                               {c.SrcStart - Wallpaper.OriginX, r.SrcStart - Wallpaper.OriginY,
                                c.SrcEnd - Wallpaper.OriginX, r.SrcEnd - Wallpaper.OriginY});
        }
    }
}

// ---- TWPControl ---------------------------------------------------------------------------------

TWPControl::TWPControl(vcl::TComponent* AOwner) : TExtraQuickCustomControl(AOwner) {
    ControlStyle += vcl::csAcceptsControls;
    // Paint and PaintNonClient cover the control's area themselves, so what is behind it needn't
    // be drawn first.
    ControlStyle += vcl::csOpaque;
    FWallPaper = std::make_unique<graphics::TDIBmp>();
    FWallPaper->OnChange = vcl::TNotifyEvent::Of<&TWPControl::WallPaperChanged>(this);
    SetShowHint(true);
    SetParentShowHint(false);
}

// Null empties the bitmap but keeps the FWallPaper object, so other methods can use it without a
// null test and ask HasWallPaper instead.
void TWPControl::SetWallPaper(const graphics::TDIB* Value) {
    if (Value) FWallPaper->Assign(Value);
    else FWallPaper->Clear();
    Invalidate();
}

// Border gives the widths of the wallpaper's edge parts that are not repeated. It is separate from
// the window border, which takes room from the client area.
void TWPControl::SetBorder(const TRect& Value) {
    if (Value == FBorder) return;
    FBorder = Value;
    Invalidate();
}

void TWPControl::SetWindowBorder(const TRect& Value) {
    if (Value == FWindowBorder) return;
    FWindowBorder = Value;
    // The client area starts inside the border, so the pattern is shifted back by the border's
    // left and top. Paint negates this again: a left border of 8 gives -8 here and an Offset of 8
    // there, which makes the client pattern continue the one PaintNonClient draws from offset 0.
    FPainterOffset = {-Value.Left, -Value.Top};
    // The new border has no effect on the client area until the window recalculates its frame
    // through MsgNcCalcSize.
    FrameChanged(this);
    Invalidate();
}

void TWPControl::SetFillAlpha(int32_t Value) {
    if (Value == FFillAlpha) return;
    FFillAlpha = Value;
    Invalidate();
}

void TWPControl::Paint() {
    // A handler replaces the built-in painting altogether, in both the bitmap and the device
    // context case.
    if (OnPaint) return OnPaint(this);
    TDIB* b = Bitmap();
    if (b) {
        if (HasWallPaper()) {
            TileWallpaper(*FWallPaper, *b, Width(), Height(), FBorder, {-FPainterOffset.X, -FPainterOffset.Y});
        } else if (FFillAlpha >= 1) {
            b->FillRect(b->ClipRect, PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))), FFillAlpha);
        }
        return;
    }
    // Into a device context (no paint bitmap).
    platform::TDCHandle dc = KitCanvas().Handle();
    if (!dc) return;
    // The temporary bitmap has the size of the clip box and not of the control, so a small repaint
    // of a large control stays cheap.
    TRect box;
    platform::GetClipBox(dc, box);
    if (box.Empty()) return;
    if (!HasWallPaper()) {
        platform::FillSolidRect(dc, box, PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))) & 0xFFFFFF);
        return;
    }
    // Origin and clip are set so that drawing uses the control's coordinates. For a box starting
    // at (40, 20), the point (40, 20) falls on the bitmap's pixel (0, 0).
    TDIB temp(box.Right - box.Left, box.Bottom - box.Top, 32);
    temp.MoveOrigin(-box.Left, -box.Top);
    temp.SetClipRect(box);
    TileWallpaper(*FWallPaper, temp, Width(), Height(), FBorder, {-FPainterOffset.X, -FPainterOffset.Y});
    BlitToDC(temp, dc, box);
}

// Draws the border strip outside the client area. Coordinates here count from the window's corner.
// Update is the region to repaint in screen coordinates, or null for the whole border.
void TWPControl::PaintNonClient(const platform::TRegion* Update) {
    using namespace platform;
    if (FWindowBorder == TRect{} || !HandleAllocated()) return;
    const TIntRect wr = GetWindowRect(FHandle);
    const int32_t w = wr.Right - wr.Left, h = wr.Bottom - wr.Top;
    const TIntRect client{FWindowBorder.Left, FWindowBorder.Top, w - FWindowBorder.Right, h - FWindowBorder.Bottom};
    TRegion strip(TIntRect{0, 0, w, h});
    // The client rectangle is taken out of the strip because the client area is painted
    // separately, by Paint.
    strip.Combine(strip, TRegion(client), TRegion::rgnDiff);
    if (Update) {
        TRegion u(*Update);
        // The update region is moved from screen to window coordinates before the two are
        // intersected.
        u.Offset(-wr.Left, -wr.Top);
        strip.Combine(strip, u, TRegion::rgnAnd);
    }
    if (strip.Empty()) return;
    // The bounding box may still span the client area when several sides need painting. That is
    // why the region is selected into the context further down and the box alone would not do.
    const TRect box = strip.Box();
    TDIB temp(box.Right - box.Left, box.Bottom - box.Top, 32);
    temp.MoveOrigin(-box.Left, -box.Top);
    temp.SetClipRect(box);
    if (HasWallPaper()) {
        // Width and height are those of the whole window, as in Paint, so the bands fall in the
        // same places in both.
        TileWallpaper(*FWallPaper, temp, w, h, FBorder, {0, 0});
    } else {
        const uint32_t c = uint32_t(vcl::ColorToRGB(Color()));
        graphics::ColorShades s;
        graphics::InitShades(s, c, 86);
        // Without a wallpaper the border is a raised frame: a flat fill, light lines one pixel in
        // at the top and left, dark ones at the bottom and right, and a black outline last. The
        // later fills win where lines meet in a corner.
        temp.FillRect({0, 0, w, h}, PixelOfColor(c));
        temp.FillRect({1, 1, w - 1, 2}, PixelOfColor(s.Light));
        temp.FillRect({1, 1, 2, h - 1}, PixelOfColor(s.Light));
        temp.FillRect({1, h - 2, w - 1, h - 1}, PixelOfColor(s.Dark));
        temp.FillRect({w - 2, 1, w - 1, h - 1}, PixelOfColor(s.Dark));
        temp.FrameRect({0, 0, w, h}, 0xFF000000, 256, 1);
    }
    TDCHandle dc = GetWindowDC(FHandle);
    if (!dc) return;
    SelectClipRegion(dc, &strip);
    BlitToDC(temp, dc, box);
    ReleaseDC(FHandle, dc);
}

void TWPControl::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    switch (Message.Msg) {
    // Reporting the background as erased keeps the system from filling it before Paint, which
    // would flicker.
    case MsgEraseBkgnd: Message.Result = 1; return;
    case MsgNcCalcSize:
        if (Message.LParam && !(FWindowBorder == TRect{})) {
            // LParam starts with the proposed window rectangle, which is reduced to the client
            // area in place. The far edges are held at or beyond the near ones, so a window
            // smaller than its border gets an empty client area and not an inverted one.
            auto* r = reinterpret_cast<TIntRect*>(Message.LParam);
            *r = {r->Left + FWindowBorder.Left, r->Top + FWindowBorder.Top,
                  std::max(r->Left + FWindowBorder.Left, r->Right - FWindowBorder.Right),
                  std::max(r->Top + FWindowBorder.Top, r->Bottom - FWindowBorder.Bottom)};
            Message.Result = 0;
            return;
        }
        break;
    case MsgNcPaint:
        if (!(FWindowBorder == TRect{})) {
            // A WParam of 1 is the system's sign that the whole frame needs painting; any other
            // value is taken as a region.
            PaintNonClient(Message.WParam == 1 ? nullptr : reinterpret_cast<const TRegion*>(Message.WParam));
            Message.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TExtraQuickCustomControl::WndProc(Message);
}

void TWPControl::WMWindowPosChanged(vcl::TMessage& Message) {
    // The inherited handler can run code that destroys this control. The token is taken beforehand
    // and tested before OnMove touches the object.
    auto life = Life();
    TExtraQuickCustomControl::WMWindowPosChanged(Message);
    if (!life.expired()) OnMove(this);
}

void TWPControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // The children must be moved before the inherited call, because SnapChildren takes the change
    // from the old width and height and tests contact against the old client size.
    if (FOptions.Contains(wpSnapChildren) && WPSizingLock == 0 && (AWidth != Width() || AHeight != Height()))
        SnapChildren(AWidth, AHeight);
    TExtraQuickCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Docked, unaligned, unmaximised child forms keep touching the edges they touch. Both directions
// follow wpSnapHResize (wpSnapVResize has no effect here).
void TWPControl::SnapChildren(int32_t NewWidth, int32_t NewHeight) {
    const int32_t dx = NewWidth - Width(), dy = NewHeight - Height();
    bool locked = false;
    for (TWinControl* w : WindowedChildren(this)) {
        auto* f = dynamic_cast<TCustomWPForm*>(w);
        // A form with its own alignment or a maximised one gets its place elsewhere and would be
        // moved twice.
        if (!f || f->Align() != vcl::alNone || f->Maximized()) continue;
        const bool resize = f->Options.Contains(wpSnapHResize);
        int32_t l = f->Left(), t = f->Top(), fw = f->Width(), fh = f->Height();
        const TRect mm = f->MinMax();
        // The near edge is tested first, so a form touching both edges counts as touching the near
        // one: it grows with the parent or stays put. A form at 100 with width 200 in a client
        // width of 300 touches the far edge; if the parent grows by 50 it moves to 150, or widens
        // to 250 when it may resize.
        if (l == 0) {
            if (resize) fw += dx;
        } else if (l + fw == ClientWidth()) {
            if (resize) fw += dx;
            else l += dx;
        }
        if (t == 0) {
            if (resize) fh += dy;
        } else if (t + fh == ClientHeight()) {
            if (resize) fh += dy;
            else t += dy;
        }
        // MinMax holds limits and not a position: Left and Right are the least and greatest width,
        // Top and Bottom the least and greatest height.
        fw = std::clamp(fw, mm.Left, std::max(mm.Left, mm.Right));
        fh = std::clamp(fh, mm.Top, std::max(mm.Top, mm.Bottom));
        if (l == f->Left() && t == f->Top() && fw == f->Width() && fh == f->Height()) continue;
        // Redrawing is switched off once, at the first form that really changes and asks for it.
        // The matching switch after the loop must run in that case, or the panel would stop
        // repainting.
        if (f->Options.Contains(wpNoFlickerSizing) && !locked && HandleAllocated()) {
            platform::SendMessage(FHandle, platform::MsgSetRedraw, 0, 0);
            locked = true;
        }
        f->SetBounds(l, t, fw, fh);
    }
    if (locked) {
        platform::SendMessage(FHandle, platform::MsgSetRedraw, 1, 0);
        // Nothing was drawn while redrawing was off, so the panel and its children are invalidated
        // as a whole.
        platform::RedrawWindow(FHandle, nullptr, nullptr, platform::RdwInvalidate | platform::RdwAllChildren);
    }
}

void TWPControl::ChangeScale(int32_t M, int32_t D) {
    if (M != D && D != 0) {
        if (HasWallPaper()) {
            // The metrics decide the wallpaper's resolution when they are set; otherwise it
            // follows from the ratio on a base of 96, so 3 to 2 gives 144.
            const int32_t ppi = DispMetrics() ? DispMetrics()->PPI : MulDivInt(96, M, D);
            FWallPaper->SetResolution(ppi, 1);
        }
        // Border widths are measured in the wallpaper's pixels and must change along with it, or
        // the bands would cut the picture in the wrong places.
        FBorder = ScaledRect(FBorder, M, D);
        FPainterOffset = {MulDivInt(FPainterOffset.X, M, D), MulDivInt(FPainterOffset.Y, M, D)};
    }
    TExtraQuickCustomControl::ChangeScale(M, D);
}

// ---- TWPControlForm -----------------------------------------------------------------------------

TWPControlForm::TWPControlForm(vcl::TComponent* AOwner) : TWPControl(AOwner) { SetPaintRoot(true); }

void TWPControlForm::ApplyMainMetrics() {
    uikit::TDispMetrics* main = uikit::MainMetrics;
    // This test also keeps a second call from scaling the form twice.
    if (!main || KitCanvas().DispMetrics == main) return;
    // The metrics go in before ChangeScale, which reads the resolution for the wallpaper from
    // them.
    SetDispMetrics(this, main);
    if (main->PPI == 96) return;
    BeginPaintListChange(this);
    ChangeScale(main->PPI, 96);
    EndPaintListChange(this);
    MarkPaintListStale(this);
}

// A null window hides the form and detaches it. Hiding comes before the parent is changed, and
// showing after it, so the form isn't visible while it moves between windows.
void TWPControlForm::ShowInWindow(platform::TWindowHandle ParentWindow) {
    if (!ParentWindow) Hide();
    SetParent(nullptr);
    SetParentWindow(ParentWindow);
    if (ParentWindow) Show();
}

void TWPControlForm::AttachToWindow(platform::TWindowHandle ParentWindow, TWinControl* ParentControl) {
    SetParent(nullptr);
    // A given ParentControl takes precedence and ParentWindow is then ignored. Unlike
    // ShowInWindow, this leaves the visibility alone.
    SetParentWindow(ParentControl ? ParentControl->Handle() : ParentWindow);
}

// Keys the editor does not consume go on to the host's window unchanged, so the host's shortcuts
// keep working while the editor has the focus.
void TWPControlForm::ForwardKey(const vcl::TMessage& Message) {
    // A message whose key code is 0 counts as consumed and is not passed on.
    if (!HandleAllocated() || uint16_t(Message.WParam) == 0) return;
    const platform::TWindowHandle parent = platform::GetParent(FHandle);
    if (parent) platform::SendMessage(parent, Message.Msg, Message.WParam, Message.LParam);
}

void TWPControlForm::WMKeyDown(vcl::TMessage& Message) {
    // The handler works on a copy and sets it to 0 to consume the key. The message keeps the
    // original code, which is what the host's window receives.
    uint16_t key = uint16_t(Message.WParam);
    auto life = Life();
    KeyDown(key, vcl::GetShiftState());
    // The key handler may close the form, so the token is tested before any further use of the
    // object, and again after DefaultHandler.
    if (life.expired() || key == 0) return;
    DefaultHandler(Message);
    if (!life.expired()) ForwardKey(Message);
}

void TWPControlForm::WMKeyUp(vcl::TMessage& Message) {
    uint16_t key = uint16_t(Message.WParam);
    auto life = Life();
    KeyUp(key, vcl::GetShiftState());
    if (life.expired() || key == 0) return;
    DefaultHandler(Message);
    if (!life.expired()) ForwardKey(Message);
}

void TWPControlForm::WndProc(vcl::TMessage& Message) {
    if (Message.Msg != platform::MsgMouseWheel) return TWPControl::WndProc(Message);
    Message.Result = 1;  // always handled
    // With the mouse captured the wheel is swallowed. The flag stops recursion: a wheel message
    // that arrives here while a child is being offered one ends at once.
    if (platform::GetCapture() || FInWheel) return;
    FInWheel = true;
    auto life = Life();
    const TPoint sp{platform::PointParamX(Message.LParam), platform::PointParamY(Message.LParam)};
    vcl::TControl* c = vcl::FindDragTarget(sp, false);
    bool taken = false;
    // The control under the pointer is asked first, provided it lies within this form; the form
    // itself handles the wheel if that control doesn't take it.
    if (c && c != this && ContainsControl(c))
        taken = c->Perform(platform::MsgMouseWheel, Message.WParam, Message.LParam) != 0;
    // FInWheel can't be reset when the form is gone. The result was already set to 1 at the top,
    // so returning here still reports the message as handled.
    if (life.expired()) return;
    if (!taken) {
        // A copy is passed on so that the inherited handling can't alter the message that the
        // sender gets back.
        vcl::TMessage own = Message;
        TWPControl::WndProc(own);
        if (life.expired()) return;
    }
    FInWheel = false;
    Message.Result = 1;
}

// ---- TCustomWPForm ------------------------------------------------------------------------------

TCustomWPForm::TCustomWPForm(vcl::TComponent* AOwner) : vcl::TCustomForm(AOwner) {
    auto canvas = std::make_unique<TQuickControlCanvasEx>();
    canvas->Bind(this, pfSolid | pfPaintRoot | pfNoFlicker);
    FCanvas = std::move(canvas);
    ControlStyle += vcl::csOpaque;
    Scaled = false;
    Touch.InteractiveGestures = {vcl::igTwoFingerTap};
}

TCustomWPForm::~TCustomWPForm() {
    if (LastActive == this) LastActive = nullptr;
}

void TCustomWPForm::SetWindowBorder(const TRect& Value) {
    if (Value == FWindowBorder) return;
    FWindowBorder = Value;
    FrameChanged(this);
}

// The rectangle holds size limits: Left and Right are the least and greatest width, Top and Bottom
// the height. The upper limits are capped at 8192, scaled by the metrics when there are any.
void TCustomWPForm::SetMinMax(const TRect& Value) {
    const int32_t cap = KitCanvas().DispMetrics ? KitCanvas().DispMetrics->ScaleInt(8192) : 8192;
    FMinMax = {Value.Left, Value.Top, std::min(Value.Right, cap), std::min(Value.Bottom, cap)};
}

void TCustomWPForm::SetMaximized(bool Value) {
    if (Value == FMaximized) return;
    FMaximized = Value;
    // Without a window the flag alone is stored.
    if (!HandleAllocated()) return;
    const TRect r = BoundsRect();
    // The position change re-evaluates the border and, maximised, fills the work area.
    platform::SetWindowPos(FHandle, 0, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                           platform::SwpNoZOrder | platform::SwpNoActivate | platform::SwpFrameChanged);
}

// X and Y count from the window's corner. An empty border or an aligned form can't be sized by
// hand, so all of it is client area.
intptr_t TCustomWPForm::HitTestAt(int32_t X, int32_t Y) {
    using namespace platform;
    const TRect b = NCBorder();
    if (b == TRect{} || Align() != vcl::alNone) return HtClient;
    const int32_t w = Width(), h = Height();
    // Equal least and greatest limits fix a direction, and a form rolled up to its caption has a
    // fixed height.
    const bool fixedH = FMinMax.Top == FMinMax.Bottom || FCaptionized, fixedW = FMinMax.Left == FMinMax.Right;
    intptr_t v = HtClient;
    if (!fixedH) v = Y < b.Top ? HtTop : Y >= h - b.Bottom ? HtBottom : HtClient;
    if (fixedW) return v;
    if (v == HtClient) {
        if (X < b.Left) v = HtLeft;
        else if (X >= w - b.Right) v = HtRight;
        if ((v == HtLeft || v == HtRight) && !fixedH) {
            // Corners reach 13 pixels along an edge but at most a third of it, so short edges keep
            // a middle part. In a window of 400 by 300 with borders of 5, the point (2, 10) is on
            // the left border and above 13, which makes it the top left corner. At a height of 30
            // the corners shrink to 10.
            const int32_t corner = std::min(13, h / 3);
            if (Y < corner) v = v == HtLeft ? HtTopLeft : HtTopRight;
            else if (Y >= h - corner) v = v == HtLeft ? HtBottomLeft : HtBottomRight;
        }
    } else {
        const int32_t corner = std::min(13, w / 3);
        if (X < corner) v = v == HtTop ? HtTopLeft : HtBottomLeft;
        else if (X >= w - corner) v = v == HtTop ? HtTopRight : HtBottomRight;
    }
    return v;
}

void TCustomWPForm::KeepReachable(platform::TWindowPos& Pos) {
    using namespace platform;
    // When the position isn't changing there is nothing to limit, except that a maximised form
    // must still be given its area.
    if (Pos.Flags & SwpNoMove && !FMaximized) return;
    const bool child = Parent() || (GetWindowStyle(FHandle) & WsChild);
    TRect area;
    int32_t right = 32, bottom = 16;
    if (child) {
        const TWindowHandle p = GetParent(FHandle);
        // A child's position counts from its parent's client area, so that is its limit; a
        // top-level form is held within the monitors' work areas.
        area = p ? platform::GetClientRect(p) : TRect{};
    } else {
        area = WorkAreaUnion();
        right = 32, bottom = 16;
    }
    if (area.Empty()) return;
    if (FMaximized) {
        Pos.X = area.Left, Pos.Y = area.Top, Pos.Width = area.Right - area.Left, Pos.Height = area.Bottom - area.Top;
        // Both flags are cleared, as the system would otherwise ignore the position and size just
        // written.
        Pos.Flags &= ~(SwpNoMove | SwpNoSize);
        return;
    }
    // At least 32 pixels of the window stay within the area horizontally; the top stays between
    // 16 pixels above the area's top and 16 above its bottom.
    Pos.X = std::clamp(Pos.X, area.Left + 32 - Pos.Width, area.Right - right);
    Pos.Y = std::clamp(Pos.Y, area.Top - 16, area.Bottom - bottom);
}

int32_t TCustomWPForm::CaptionHeight() const {
    const TRect b = NCBorder();
    // At least 1, so a form with no border and no caption size doesn't shrink to nothing.
    return std::max(1, b.Top + CaptionSize.Y + b.Bottom);
}

void TCustomWPForm::SetCaptionized(bool Value) {
    if (Value == FCaptionized) return;
    // The height is saved before the form is rolled up, for the later return to full size.
    if (Value) FFullHeight = Height();
    // The flag must change before SetBounds: while it is set, MsgWindowPosChanging replaces every
    // new height by the caption height, which would undo the return to the full one.
    FCaptionized = Value;
    // The position change applies the caption height (or gives the full one back).
    SetBounds(Left(), Top(), Width(), Value ? CaptionHeight() : std::max(FFullHeight, CaptionHeight()));
}

void TCustomWPForm::SnapToSteps(platform::TWindowPos& Pos, bool SizeX, bool SizeY, bool LeftMoves,
                                bool TopMoves) const {
    // Steps count in the area inside the border, so the border is taken off before rounding and
    // added back after. Width 217 with borders of 5 and 5 and a step of 20 gives 207, then 200,
    // then 210, if the limits allow it. When the left edge is the one dragged, X moves right by 7
    // and the right edge stays.
    const TRect b = NCBorder();
    const int32_t bw = b.Left + b.Right, bh = b.Top + b.Bottom;
    const int32_t w =
        SizeX ? SnapToStep(Pos.Width - bw, SizingSnap.X, FMinMax.Left - bw, FMinMax.Right - bw) + bw : Pos.Width;
    const int32_t h =
        SizeY ? SnapToStep(Pos.Height - bh, SizingSnap.Y, FMinMax.Top - bh, FMinMax.Bottom - bh) + bh : Pos.Height;
    // The dragged edge gives way; the opposite one stays.
    if (LeftMoves) Pos.X += Pos.Width - w;
    if (TopMoves) Pos.Y += Pos.Height - h;
    Pos.Width = w, Pos.Height = h;
}

void TCustomWPForm::SnapPosition(platform::TWindowPos& Pos) {
    using namespace platform;
    if (!HandleAllocated() || FMaximized || IsIconic(FHandle)) return;
    const TRect cur = GetWindowBounds(FHandle);
    // Under these flags the sender's fields carry no meaning, so they are filled from the current
    // bounds before any comparison.
    if (Pos.Flags & SwpNoMove) Pos.X = cur.Left, Pos.Y = cur.Top;
    if (Pos.Flags & SwpNoSize) Pos.Width = cur.Right - cur.Left, Pos.Height = cur.Bottom - cur.Top;
    const TRect want{Pos.X, Pos.Y, Pos.X + Pos.Width, Pos.Y + Pos.Height};
    // Each flag tells whether that edge differs from the present bounds. In a plain move both
    // edges of a direction change; in sizing usually one does.
    const bool l = want.Left != cur.Left, r = want.Right != cur.Right;
    const bool t = want.Top != cur.Top, b = want.Bottom != cur.Bottom;
    if (!l && !r && !t && !b) return;
    const bool sizing =
        want.Right - want.Left != cur.Right - cur.Left || want.Bottom - want.Top != cur.Bottom - cur.Top;

    // Targets: the screen's (or parent's) edges from inside, the other visible forms from outside.
    std::vector<TRect> targets;
    const TWindowHandle parent = GetParent(FHandle);
    if (parent) {
        AddEdgeSlabs(targets, platform::GetClientRect(parent));
    } else {
        const int32_t n = std::max(1, GetSystemMetrics(SmCMonitors));
        for (int32_t i = 0; i < n; ++i)
            if (TMonitorInfo m; GetMonitorInfo(i, m)) AddEdgeSlabs(targets, m.WorkArea);
    }
    for (const TWindowHandle w : ChildWindows(parent)) {
        // The form itself, hidden windows and minimised ones are no targets, since nothing visible
        // would be there to snap to.
        if (w == FHandle || !IsWindowVisible(w) || IsIconic(w)) continue;
        if (!dynamic_cast<vcl::TCustomForm*>(vcl::FindControl(w))) continue;
        targets.push_back(GetWindowBounds(w));
    }

    // Only the moving edges take part: a sized edge is probed as a line, so the edge opposite it
    // is never what meets a target.
    TRect probe = want;
    // Exactly one moving edge in a direction collapses the probe to that edge. Dragging the right
    // edge to 995 probes a line at 995 and not the whole width.
    if (sizing) {
        if (l != r) probe.Left = probe.Right = l ? want.Left : want.Right;
        if (t != b) probe.Top = probe.Bottom = t ? want.Top : want.Bottom;
    }
    TRect moving = probe;
    int32_t dx = SnapDistance, dy = SnapDistance;
    for (const TRect& target : targets) graphics::SnapRect(moving, probe, target, dx, dy);
    // The shift found for the probe is applied to the moving edges alone. In a move both edges
    // shift and the size stays; in sizing, a right edge at 995 pulled to 1000 makes the form 5
    // wider.
    const int32_t mx = (l || r) ? moving.Left - probe.Left : 0, my = (t || b) ? moving.Top - probe.Top : 0;
    TRect got = want;
    if (l) got.Left += mx;
    if (r) got.Right += mx;
    if (t) got.Top += my;
    if (b) got.Bottom += my;
    Pos.X = got.Left, Pos.Y = got.Top, Pos.Width = got.Right - got.Left, Pos.Height = got.Bottom - got.Top;
    // Step rounding follows edge snapping, so where they disagree the whole step wins.
    if (sizing) SnapToSteps(Pos, l != r, t != b, l && !r, t && !b);
    // If the snapped result differs from the present bounds, the flag that would make the system
    // ignore it is removed.
    if (Pos.X != cur.Left || Pos.Y != cur.Top) Pos.Flags &= ~SwpNoMove;
    if (Pos.Width != cur.Right - cur.Left || Pos.Height != cur.Bottom - cur.Top) Pos.Flags &= ~SwpNoSize;
}

void TCustomWPForm::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    switch (Message.Msg) {
    // Snapping is limited to the time the user drags or sizes the form; bounds set from code are
    // not snapped.
    case MsgEnterSizeMove: FInSizeMove = true; break;
    case MsgExitSizeMove: FInSizeMove = false; break;
    case MsgNcHitTest: {
        const TIntRect wr = GetWindowRect(FHandle);
        // The message carries screen coordinates, which HitTestAt needs relative to the window's
        // corner.
        Message.Result = HitTestAt(PointParamX(Message.LParam) - wr.Left, PointParamY(Message.LParam) - wr.Top);
        return;
    }
    case MsgNcCalcSize:
        if (Message.LParam) {
            const TRect b = NCBorder();
            auto* r = reinterpret_cast<TIntRect*>(Message.LParam);
            *r = {r->Left + b.Left, r->Top + b.Top, std::max(r->Left + b.Left, r->Right - b.Right),
                  std::max(r->Top + b.Top, r->Bottom - b.Bottom)};
            Message.Result = 0;
            return;
        }
        break;
    case MsgWindowPosChanging:
        if (Message.LParam) {
            auto& pos = *reinterpret_cast<TWindowPos*>(Message.LParam);
            // Fixing the height here catches every size change, whoever asks for it. It comes
            // first, so snapping and limits work with the height that will apply.
            if (FCaptionized && !FMaximized && !(pos.Flags & SwpNoSize)) pos.Height = CaptionHeight();
            // The form snaps on its own (this window system has no screen snapping of its own
            // to switch off); the screen's limits come last, as they must hold.
            if (WPSizingLock == 0) {
                if (FInSizeMove) SnapPosition(pos);
                KeepReachable(pos);
            }
        }
        break;
    case MsgActivate:
        // The low word holds the activation state; the high word is masked off because it tells
        // whether the window is minimised.
        if ((Message.WParam & 0xFFFF) != WaInactive) LastActive = this;
        break;
    case MsgTouch: return RouteTouch(this, Message);
    default: break;
    }
    vcl::TCustomForm::WndProc(Message);
}

void TCustomWPForm::WMPaint(vcl::TMessage& Message) {
    PaintRootWindow(this, reinterpret_cast<platform::TDCHandle>(Message.WParam),
                    reinterpret_cast<TDIB*>(Message.LParam));
}

void TCustomWPForm::PaintWindow(platform::TDCHandle DC) { PaintWithCanvasHandle(this, KitCanvas(), DC); }

void TCustomWPForm::ChangeScale(int32_t M, int32_t D) {
    if (M == D || D == 0) return;
    // Alignment is held back until all measures have changed, so children aren't arranged against
    // a mix of old and new values.
    DisableAlign();
    FWindowBorder = ScaledRect(FWindowBorder, M, D);
    CaptionSize = {MulDivInt(CaptionSize.X, M, D), MulDivInt(CaptionSize.Y, M, D)};
    SnapDistance = MulDivInt(SnapDistance, M, D);
    // The setter is used so that the scaled limits pass through the cap again. The limits change
    // before the inherited call, so that any resizing it does meets the new ones.
    SetMinMax(ScaledRect(FMinMax, M, D));
    vcl::TCustomForm::ChangeScale(M, D);
    EnableAlign();
    FrameChanged(this);
}

// ---- TUnpaintedWPForm, TWPForm ------------------------------------------------------------------

void TUnpaintedWPForm::WndProc(vcl::TMessage& Message) {
    if (Message.Msg == platform::MsgSetText && CaptionLink) {
        // The inherited handling runs first so that Caption() already returns the new text when it
        // is copied to the linked control.
        TCustomWPForm::WndProc(Message);
        CaptionLink->SetCaption(Caption());
        return;
    }
    TCustomWPForm::WndProc(Message);
}

void TWPForm::Paint() {
    TDIB* b = Bitmap();
    if (!b) return;
    // The offset is the window border, so the pattern begins at the window's corner and the client
    // area shows the part inside the border.
    if (Bmp && !Bmp->Empty())
        TileWallpaper(*Bmp, *b, Width(), Height(), Border, {FWindowBorder.Left, FWindowBorder.Top});
    else b->FillRect(b->ClipRect, PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))));
}

// ---- TVectorForm --------------------------------------------------------------------------------

TVectorForm::TVectorForm(vcl::TComponent* AOwner) : TCustomWPForm(AOwner) {
    PixelsPerInch = 96;
    Touch.InteractiveGestures = {};
    FocusFX.Time = 250, ShowFX.Time = 300, CaptionFX.Time = 200;
    UpdateAccents();
}

// A callback left registered would call StepEffects on a destroyed form.
TVectorForm::~TVectorForm() { uikit::UnregisterAnimationsOf(this); }

void TVectorForm::UpdateAccents() {
    const uint32_t c = uint32_t(vcl::ColorToRGB(Color())) & 0xFFFFFF;
    const graphics::THSL hsl = graphics::RGBToHSL(c);
    // Both accents keep the hue of Color but raise its saturation to at least 0.9 and 0.8, so a
    // pale form colour still gives a distinct frame and grip.
    FAccent1 = PixelOfColor(graphics::HSLToRGB(hsl.H, 0.7, std::max(hsl.S, 0.9)));
    FAccent2 = PixelOfColor(graphics::HSLToRGB(hsl.H, 0.8, std::max(hsl.S, 0.8)));
}

void TVectorForm::CMColorChanged(vcl::TMessage& Message) {
    UpdateAccents();
    TCustomWPForm::CMColorChanged(Message);
}

// Each tick moves the distance to the target by the decay of the effect's time; values snap to
// their ends within 1/4096.
bool TVectorForm::TEffect::Step(double K) {
    // With Target 1 and K 0.5, a Value of 0 goes to 0.5, then 0.75. The distance shrinks but
    // wouldn't reach zero by itself, so the return value reports the effect as settled once it is
    // close enough.
    Value = Target + (Value - Target) * K;
    if (Value > 0.999755859375) Value = 1;
    if (Value < 0.000244140625) Value = 0;
    return Value == Target || std::fabs(Value - Target) < 0.000244140625;
}

void TVectorForm::StepEffects() {
    bool settled = true;
    for (TEffect* e : {&FocusFX, &ShowFX, &CaptionFX}) {
        // An effect that is already at its target needs no step and doesn't keep the animation
        // alive.
        if (e->Value == e->Target) continue;
        if (!e->Step(uikit::DecayFactor(e->Time))) settled = false;
        else e->Value = e->Target;
    }
    // OnFocusFX may free the form, so the token is tested before the repaint and before the
    // callback is unregistered.
    auto life = Life();
    OnFocusFX(this);
    if (life.expired()) return;
    Invalidate();
    // The callback removes itself once all effects have settled; StartEffects registers it again
    // when a target changes.
    if (settled) uikit::UnregisterAnimation(uikit::TAnimEvent::Of<&TVectorForm::StepEffects>(this));
}

void TVectorForm::StartEffects() {
    if (!uikit::RegisterAnimation(uikit::TAnimEvent::Of<&TVectorForm::StepEffects>(this), false)) {
        for (TEffect* e : {&FocusFX, &ShowFX, &CaptionFX}) e->Value = e->Target;  // no timer: at once
        Invalidate();
    }
}

// Glass needs a form that is neither maximised nor docked, has not opted out, and either
// animations enabled or Force.
void TVectorForm::UpdateGlass(bool Force) {
    const bool docked = Parent() != nullptr;
    bool on = !FMaximized && !docked && !Options.Contains(wpNoGlass) && (uikit::FancyAnimations >= 1 || Force);
    if (on && !IsPopupBase) {
        const bool floating = !HandleAllocated() || !(platform::GetWindowStyle(FHandle) & platform::WsChild);
        // Bit 2 of the flags allows glass for floating windows and bit 1 for child windows.
        // Without a window yet, the form counts as floating. Popup bases skip this test.
        on = (uikit::GlassFlags & (floating ? 2 : 1)) != 0;
    }
    GlassEnabled = on;
    const TRect b = NCBorder();
    GlassMargins = on ? TRect{b.Left, std::max(b.Top, CaptionSize.Y), b.Right, b.Bottom} : TRect{};
    BlurRequested = false;  // switched off again, as the original does after asking
    // Empty margins are passed on as well, which takes the extended frame back when glass is
    // switched off.
    if (HandleAllocated()) platform::ExtendFrameIntoClientArea(FHandle, GlassMargins);
}

void TVectorForm::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    switch (Message.Msg) {
    case MsgShowWindow:
        if (Message.WParam) {
            if (uikit::FancyAnimations > 2 && !Options.Contains(wpNoBorderAnimOnShow) && !FMaximized) {
                // Starting from 0 makes Paint cover the form with the accent colour, which fades
                // as the value rises to 1.
                ShowFX.Value = 0, ShowFX.Target = 1;
                StartEffects();
            } else {
                ShowFX.Value = ShowFX.Target = 1;
            }
        } else {
            uikit::UnregisterAnimationsOf(this);
            // Hiding stops the animation and sets values and targets to 0 while keeping the times,
            // so the next showing starts from a known state.
            FocusFX = {0, 0, FocusFX.Time}, ShowFX = {0, 0, ShowFX.Time}, CaptionFX = {0, 0, CaptionFX.Time};
        }
        break;
    case MsgActivate:
        if (!Options.Contains(wpNoFocusAnim)) {
            // Only the target changes, so a quick switch of focus continues from the value reached
            // and doesn't jump.
            FocusFX.Target = (Message.WParam & 0xFFFF) != WaInactive ? 1 : 0;
            StartEffects();
        } else {
            FocusFX.Value = FocusFX.Target = (Message.WParam & 0xFFFF) != WaInactive ? 1 : 0;
        }
        break;
    case MsgWindowPosChanged:
    case MsgStyleChanged: {
        // The inherited handling comes first, as the glass depends on the new position and style.
        // The return keeps the message from being handled twice.
        TCustomWPForm::WndProc(Message);
        UpdateGlass();
        return;
    }
    case MsgTabletQuerySystemGestureStatus: {
        // Press-and-hold and flicks are for the controls; over the form itself they are refused.
        const TPoint p = ScreenToClient({PointParamX(Message.LParam), PointParamY(Message.LParam)});
        Message.Result = ControlAtPos(p, true, true) ? 0 : TabletDisablePressAndHold | TabletDisableFlicks;
        return;
    }
    default: break;
    }
    TCustomWPForm::WndProc(Message);
}

void TVectorForm::Paint() {
    TDIB* b = Bitmap();
    if (!b) return;
    const uikit::TDispMetrics* m = KitCanvas().DispMetrics;
    const bool topBorder = NCBorder().Top > 0;
    int32_t f = m ? m->ThinLineWidth : 1;
    // Without a top border the option drops the frame line; fill and grip then reach the form's
    // edge.
    if (!topBorder && Options.Contains(wpNoMaximizedBorder)) f = 0;
    const int32_t w = ClientWidth(), h = ClientHeight();
    const uint32_t back = uint32_t(vcl::ColorToRGB(Color())) & 0xFFFFFF;
    const uint32_t fill = graphics::ScaleColorRGB(PixelOfColor(back), int(std::lround(ShadeFactor * 256)));
    b->FillRect({f, f, w - f, h - f}, 0xFF000000u | fill);
    if (topBorder || Parent()) b->EllipseGlow(w / 2.0f, 0, float(w) / 2, 0.15f, 0x0C0C0C, 1, 1);
    if (f > 0) {
        // The dark frame colour lowers the form colour by 76/256 of its luminance, about 30
        // percent: a luminance of 200 gives 59.
        const uint32_t dark = PixelOfColor(graphics::AdjustColor(back, -(graphics::Luminance(back) * 76 / 256)));
        const uint32_t frame = graphics::MixColor(FAccent1, dark, int(std::lround(FocusFX.Value * 256)));
        b->FrameRect({0, 0, w, h}, 0xFF000000u | frame, 256, f);
    }
    const bool resizable = FMinMax.Left != FMinMax.Right || FMinMax.Top != FMinMax.Bottom;
    // The grip takes the room of the thinner of the bottom and right borders less the frame line.
    // It is drawn as rows that widen by one pixel, so a grip of 4 gives rows of 1, 2, 3 and 4
    // pixels, a triangle in the bottom right corner.
    const int32_t grip = std::min(NCBorder().Bottom, NCBorder().Right) - f;
    if (resizable && grip > 0)
        for (int32_t i = 0; i < grip; ++i)
            b->FillRect({w - f - i - 1, h - f - grip + i, w - f, h - f - grip + i + 1}, FAccent1);
    // The cover's alpha is the part still missing from full show: a value of 0.25 gives 192 of
    // 256. It is drawn before OnPaint, so what a handler draws lies on top of it.
    if (ShowFX.Value < 1) b->FillRect({0, 0, w, h}, FAccent2, int32_t(std::lround((1 - ShowFX.Value) * 256)));
    OnPaint(this);
}

// ---- TChildVectorForm ---------------------------------------------------------------------------

TChildVectorForm::TChildVectorForm(vcl::TComponent* AOwner) : TVectorForm(AOwner) { SetTabStop(true); }

void TChildVectorForm::CreateParams(vcl::TCreateParams& Params) {
    TVectorForm::CreateParams(Params);
    // The popup and child styles exclude each other, so the first is removed before the second is
    // set.
    Params.Style = (Params.Style & ~platform::WsPopup) | platform::WsChild | platform::WsTabStop;
}

}  // namespace controls
