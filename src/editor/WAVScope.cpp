// The scope control (see the header): the double-height picture, its sizing and background store,
// the refresh sequence, the spectrum frame kept for the paint and the paint itself.
#include "editor/WAVScope.h"

#include <stdexcept>

#include "controls/CommonQuickControls.h"
#include "graphics/GraphUtils.h"

namespace editor {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000;
constexpr uint32_t WindowPosChanged = 0x47;

// A platform colour (0x00BBGGRR) as an opaque pixel value (0xFFRRGGBB).
uint32_t OpaquePixel(vcl::TColor C) {
    const uint32_t c = uint32_t(C);
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

}  // namespace

TCustomWAVScope::TCustomWAVScope(vcl::TComponent* AOwner) : TQuickGraphicControl(AOwner) {
    ControlStyle += vcl::csOpaque;
    // Everything is drawn through the kit's bitmap, so a root may hand it the window's own pixels.
    SetPaintFlags(PaintFlags() | controls::pfNoCanvasHandle);
    for (auto& channel : LineColor) channel = {0xFFFFFF, 0xFFFFFF};
}

TCustomWAVScope::~TCustomWAVScope() = default;

void TCustomWAVScope::SetLineColor(vcl::TColor Value) {
    for (auto& channel : LineColor) channel = {Value, Value};
}

void TCustomWAVScope::PrepareBitmap(int32_t BitCount) {
    if (!FPicture) {
        FPicture = std::make_unique<graphics::TDIBmp>();
        FPicture->SetSize(1, 1, BitCount);
        FPictureHeight = -1;  // any size differs, so the resize below makes the picture
    }
    Resize();
}

graphics::TDIBmp* TCustomWAVScope::Picture() const {
    if (FFrame && FPicture) {
        DrawFrame(*FPicture);
        FFrame.reset();
    }
    return FPicture.get();
}

void TCustomWAVScope::ShowSpectrum(const TSpectrumView& View) {
    if (FPicture && FPictureHeight > 0) FFrame = View;
}

void TCustomWAVScope::DrawFrame(graphics::TDIB& Target) const {
    FPicture->CopyRect(Target, 0, 0, {0, FPictureHeight, FPicture->Width, 2 * FPictureHeight});
    DrawSpectrum(Target, *FFrame);
}

// Only where the drawing cannot tell Target from the picture: the same bit count and blending,
// the picture's clip the shown half, and all of it inside Target's clip and pixels. Target then
// gets, through a view of its pixels at the control's origin, exactly the picture's pixels.
bool TCustomWAVScope::PaintFrame(graphics::TDIB& Target) const {
    const graphics::TDIBmp& p = *FPicture;
    const graphics::TRect shown{0, 0, p.Width, FPictureHeight};
    if (Target.BitCount != p.BitCount || !Target.Bits || p.BlendMode != graphics::bmBlend ||
        p.BlendPixelContext != &p || !(p.ClipRect == shown))
        return false;
    graphics::TRect area = Target.ClipRect;
    graphics::IntersectRectInPlace(
        area, {-Target.OriginX, -Target.OriginY, Target.Width - Target.OriginX, Target.Height - Target.OriginY});
    if (area.Left > 0 || area.Top > 0 || area.Right < shown.Right || area.Bottom < shown.Bottom) return false;
    graphics::TDIB view(Target.PixelPtr(0, 0), shown.Right, shown.Bottom, Target.Stride, Target.BitCount);
    DrawFrame(view);
    return true;
}

void TCustomWAVScope::SetPictureSize(int32_t W, int32_t H) {
    if (!FPicture || (H == FPictureHeight && FPicture->Width == W)) return;
    FFrame.reset();
    FPictureHeight = H;
    // An empty control keeps a 1 x 1 store: the bitmap needs a pixel, nothing shows it.
    FPicture->SetSize(std::max(W, 1), std::max(2 * std::min(H, INT32_MAX / 2), 1), FPicture->BitCount);
    FPicture->ResetClipRect();
    ClearPicture();
}

void TCustomWAVScope::ClearSource(bool Refresh) {
    Source = nullptr;
    if (Refresh) RefreshPicture(true);
}

void TCustomWAVScope::SetBackground(const graphics::TDIB* Bitmap) {
    PrepareBitmap(32);
    graphics::TDIBmp& p = *Picture();  // a kept frame is drawn on the background it came with
    const graphics::TRect saved = p.ClipRect;
    p.ResetClipRect();
    if (Bitmap) {
        if (!Bitmap->Empty()) Bitmap->CopyRect(p, 0, FPictureHeight, {0, 0, Bitmap->Width, Bitmap->Height});
    } else {
        if (Parent()) Parent()->HandleNeeded();
        const bool wasVisible = Visible();
        SetVisible(false);
        controls::PaintRootToBitmap(this, p, 0, FPictureHeight);
        SetVisible(wasVisible);
    }
    graphics::TRect clip = saved;
    clip.Bottom = std::min(clip.Bottom, std::max(FPictureHeight, 0));
    p.SetClipRect(clip);
    RefreshPicture(false);
}

void TCustomWAVScope::RestoreBackground() {
    if (!FPicture || FPictureHeight <= 0) return;
    FFrame.reset();
    FPicture->CopyRect(*FPicture, 0, 0, {0, FPictureHeight, FPicture->Width, 2 * FPictureHeight});
}

void TCustomWAVScope::ClearPicture() {
    FFrame.reset();
    if (FPicture) FPicture->FillRect(FPicture->ClipRect, OpaqueBlack, 256);
}

void TCustomWAVScope::RefreshPicture(bool DoInvalidate) {
    if (!FPicture) return;
    if (OnPaint) {
        Picture();  // the handler finds the frame in the picture
        OnPaint(this);
    } else {
        RestoreBackground();
        DrawContent();
    }
    if (DoInvalidate) Invalidate();
}

void TCustomWAVScope::Paint() {
    graphics::TDIB* target = Bitmap();
    if (!target) return;
    if (FPicture) {
        if (FPictureHeight <= 0 || (FFrame && PaintFrame(*target))) return;
        Picture()->CopyRect(*target, 0, 0, {0, 0, FPicture->Width, FPictureHeight});
    } else if (OnPaint) OnPaint(this);
    else DrawContent();
}

void TCustomWAVScope::Resize() {
    TQuickGraphicControl::Resize();
    SetPictureSize(Width(), Height());
}

void TCustomWAVScope::WndProc(vcl::TMessage& Message) {
    TQuickGraphicControl::WndProc(Message);
    if (Message.Msg == WindowPosChanged) Resize();
}

void TWAVScope::SetLineColor(vcl::TColor Value) {
    TCustomWAVScope::SetLineColor(Value);
    BuildLineColors();
}

void TWAVScope::SetPictureSize(int32_t W, int32_t H) {
    const bool changes = FPicture && !(H == FPictureHeight && FPicture->Width == W);
    TCustomWAVScope::SetPictureSize(W, H);
    if (changes) BuildLineColors();
}

void TWAVScope::DrawContent() {
    if (Source) DrawWaveform(*this);
}

// Each channel's half runs from the outer colour at its first row through the centre colour at
// row n back to the outer colour. With fewer than three rows (n = 0) every written row takes the
// centre colour.
void TWAVScope::BuildLineColors() {
    const int32_t h = FPictureHeight;
    FLineColors.assign(size_t(std::max(0, h)) * 2, 0);
    if (h <= 0) return;
    const int32_t n = (h - 1) / 2;
    for (int32_t i = 0; i <= n; ++i) {
        for (int j = 1; j >= 0; --j) {
            const int t = n > 0 ? int(int64_t(i) * 256 / n) : 0;
            const uint32_t c =
                graphics::MixColor(uint32_t(LineColor[size_t(j)][1]), uint32_t(LineColor[size_t(j)][0]), t);
            const uint32_t pixel = OpaquePixel(vcl::TColor(c & 0xFFFFFF));
            FLineColors[size_t(n + j * h - i)] = pixel;
            FLineColors[size_t(n + j * h + i)] = pixel;
        }
    }
}

void DrawWaveform(TCustomWAVScope&) { throw std::runtime_error("Not implemented in 64 bit"); }

}  // namespace editor
