// Frame strips (TDIBmp), their resampling for a new resolution, and the glyph holder TDIBmpList.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

// ⌈x⌉ as the strip arithmetic defines it: x + 0.49999997 rounded to nearest.
int32_t CeilKit(double X) { return Round(X + 0.49999997); }

// Nearest-neighbour stand-in for the library's resize, square-pixel centres as there.
void ResizeNearest(const uint8_t* Src, int SW, int SH, int64_t SS, uint8_t* Dst, int DW, int DH, int64_t DS, int N) {
    for (int y = 0; y < DH; ++y) {
        // Sampling at pixel centres keeps the picture from shifting: 2 rows stretched to 3 read
        // rows 0, 1, 1 (0.33, 1.0 and 1.67 truncated). The min keeps a rounded-up product inside
        // the source.
        const int sy = std::min(SH - 1, int((y + 0.5) * SH / DH));
        for (int x = 0; x < DW; ++x) {
            const int sx = std::min(SW - 1, int((x + 0.5) * SW / DW));
            std::memcpy(Dst + y * DS + x * N, Src + sy * SS + sx * N, size_t(N));
        }
    }
}

}  // namespace

std::unique_ptr<TDIB> TDIBmp::CreateSize(int32_t W, int32_t H, int32_t BC, bool MemoryOnly) const {
    return std::make_unique<TDIBmp>(W, H, BC, MemoryOnly);
}

std::unique_ptr<TDIB> TDIBmp::CreateCopy(bool CopyPixels) const {
    auto b = std::make_unique<TDIBmp>(*this, CopyPixels);
    // Written straight to the fields, so the copy gets them without the setters' Changed calls.
    b->FFrameCount = FFrameCount, b->FDrawMode = FDrawMode;
    return b;
}

void TDIBmp::Assign(const vcl::TPersistent* Source) {
    // A null source or one that is not a TDIBmp leaves the frame count and draw mode as they were.
    if (const auto* s = dynamic_cast<const TDIBmp*>(Source)) {
        FFrameCount = s->FFrameCount;
        FDrawMode = s->FDrawMode;
    }
    TDIB::Assign(Source);
}

void TDIBmp::SetFrameCount(int32_t Value) {
    if (Value == 0) Value = 1;  // a strip has at least one frame
    if (Value == FFrameCount) return;
    FFrameCount = Value;
    Changed();
}

void TDIBmp::SetDrawMode(TDIBmpDrawMode Value) {
    if (Value == FDrawMode) return;
    FDrawMode = Value;
    Changed();
}

int32_t TDIBmp::FrameWidth() const {
    // A negative count holds the frame width itself: -16 means frames 16 pixels wide. A positive
    // count divides the strip and rounds up, so 100 pixels in 3 frames give 34.
    if (FFrameCount <= 0) return -FFrameCount;
    return CeilKit(double(Width) / FFrameCount);
}

int32_t TDIBmp::FrameLeft(int32_t Index) const {
    if (Index <= 0) return 0;
    const int32_t count = FFrameCount < 0 ? -FFrameCount : FFrameCount;
    if (FFrameCount < 0) return Index * count;
    // Each edge is rounded on its own, so errors do not add up: 100 pixels in 3 frames start at 0,
    // 34 and 67, not at multiples of 34.
    return CeilKit(double(Index) * Width / count);
}

void TDIBmp::SetResolution(int32_t PPI, int Flags) {
    if (PPI == Resolution) return;
    // Below 96 pixels per inch the picture is kept as at 96, so repeated calls with the same low
    // value do not shrink it again and again.
    const int32_t target = std::max(96, PPI), old = std::max(96, Resolution);
    Resolution = target;
    if (target == old || Empty()) return;
    const double factor = double(target) / old;
    const bool nearest = Flags & 1;
    // Interpolation cannot blend palette indices, so low depths become 24-bit first;
    // nearest-neighbour copies whole values and can keep 8-bit pixels.
    if (BitCount < 24 && !(nearest && BitCount == 8)) SetBitCount(24);
    const int32_t w = std::max(1, Round(Width * factor)), h = std::max(1, Round(Height * factor));
    // Bit 0 of Flags forces nearest-neighbour. Otherwise shrinking uses linear, unless bit 1 keeps
    // the mode picked by bits 16 and 17, which also serves enlarging.
    int inter = IPPI_INTER_CUBIC + ((Flags >> 16) & 3);
    if (nearest) inter = IPPI_INTER_NN;
    else if (factor < 1 && !(Flags & 2)) inter = IPPI_INTER_LINEAR;
    // Taken before SetImage replaces the image, since the resize reads its pixels from this copy.
    TDIB source(*this, true);
    const int32_t resolution = Resolution;
    SetImage(TDIBSharedImage::Make(w, h, BitCount, ChannelFormat, source.SharedImage->ColorTable,
                                   source.SharedImage->MemoryOnly));
    Resolution = resolution;
    const int n = BytesPerPixel;
    auto resize = n == 4   ? dsp::ippiResizeSqrPixel_8u_C4R
                  : n == 3 ? dsp::ippiResizeSqrPixel_8u_C3R
                           : dsp::ippiResizeSqrPixel_8u_C1R;
    const uint8_t* src = source.SharedImage->PixelBuffer;
    uint8_t* dst = SharedImage->PixelBuffer;
    bool done = false;
    // The resize entry points may be null; that, or an error status from either call, leaves done
    // false and ResizeNearest fills the new image.
    if (resize && dsp::ippiResizeGetBufSize) {
        const IppiRect sr{0, 0, source.Width, source.Height}, dr{0, 0, w, h};
        int size = 0;
        if (dsp::ippiResizeGetBufSize(sr, dr, n, inter, &size) == ippStsNoErr) {
            std::vector<Ipp8u> buffer(size_t(std::max(size, 1)));
            done =
                resize(src, IppiSize{source.Width, source.Height}, int(source.Stride), sr, dst, int(Stride), dr,
                       double(w) / source.Width, double(h) / source.Height, 0, 0, inter, buffer.data()) == ippStsNoErr;
        }
    }
    if (!done) ResizeNearest(src, source.Width, source.Height, source.Stride, dst, w, h, Stride, n);
    Changed();
}

// ---- TDIBmpList

TDIBmpList::TDIBmpList(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FGlyph(std::make_unique<TDIBmp>()) {
    FGlyph->OnChange = vcl::TNotifyEvent::Of<&TDIBmpList::GlyphChanged>(this);
}

// Detached first, so the glyph cannot call back into a list being destroyed.
TDIBmpList::~TDIBmpList() { FGlyph->OnChange = {}; }

void TDIBmpList::SetGlyph(const TDIB* Value) { FGlyph->Assign(Value); }

void TDIBmpList::GlyphChanged(vcl::TObject* Sender) {
    // An empty glyph keeps the previous default size.
    if (FGlyph->Empty()) return;
    // Frames lie side by side, so the width is one frame's and the height the whole strip's.
    DefaultWidth = FGlyph->FrameWidth();
    DefaultHeight = FGlyph->Height;
}

}  // namespace graphics
