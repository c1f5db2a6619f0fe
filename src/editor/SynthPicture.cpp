// The editor's background and spectrum view (see the header). Design sizes are at 96 PPI and go
// through the metrics' ScaleInt; colours are pixel values 0xAARRGGBB.
#include "editor/SynthPicture.h"

#include <tmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/GraphUtils.h"
#include "uikit/QuickFont.h"

namespace editor {

using graphics::AdjustColor;
using graphics::TDIB;
using graphics::TRect;

namespace {

constexpr uint32_t BandColor = 0x778085;  // the top band
constexpr uint32_t BodyColor = 0x5E676C;  // the body below it
constexpr uint32_t ScreenColor = 0x151E23;
constexpr uint32_t GlowColor = 0x52634B;
constexpr uint32_t BevelColor = 0x292E32;
constexpr uint32_t OutlineColor = 0x586065;

// BandZoom x Scale as the picture uses it: not-a-number, infinite and negative zooms (a scope
// that was never sized) count as 0, which puts every band at column 0.
float PixelsPerBand(const TSpectrumView& V) {
    const float z = V.BandZoom * V.Scale;
    return std::isfinite(z) && z > 0 ? z : 0.0f;
}

}  // namespace

void PaintBackground(TDIB& Wallpaper, int32_t Width, int32_t Height, const TRect& Scope,
                     const uikit::TDispMetrics& Metrics) {
    auto s = [&](int K) { return Metrics.ScaleInt(float(K)); };
    Wallpaper.SetSize(Width, Height, 32);
    Wallpaper.GradientFill({0, s(9), Width, s(36)}, BandColor, AdjustColor(BandColor, 16), 256, 0);
    Wallpaper.GradientFill({0, s(36), Width, Height - s(9)}, AdjustColor(BodyColor, -16), BodyColor, 256, 0);
    Wallpaper.DrawLine(0, float(s(36)), float(Width), float(s(36)), 1, AdjustColor(BandColor, 32));
    Wallpaper.DrawLine(0, float(s(37)), float(Width), float(s(37)), 1, AdjustColor(BandColor, -32));
    TRect screen{s(7), s(4), Width - s(101), Height - s(4)};
    Wallpaper.RoundFillRect(screen, s(6), ScreenColor, 256, true, true, true, true);
    // Two glows on the scope's vertical centre line, one near its top and one near its bottom,
    // drawn before the rims so that the rims cover them at the panel's edges.
    const float cx = float((double(Scope.Left) + double(Scope.Right)) / 2);
    const float radius = float(std::min(int64_t(Scope.Right) - Scope.Left, int64_t(Scope.Bottom) - Scope.Top));
    Wallpaper.Glow(cx, float(s(10)), 0, radius, GlowColor, 1.0f, 5.0f);
    Wallpaper.Glow(cx, float(Height - s(14)), 0, radius, GlowColor, 1.0f, 5.0f);
    Wallpaper.GradientFill({0, 0, Width, s(9)}, AdjustColor(BandColor, -4), BandColor, 256, 0);
    Wallpaper.GradientFill({0, Height - s(9), Width, Height}, BodyColor, AdjustColor(BodyColor, -16), 256, 0);
    Wallpaper.BevelFrame(screen, s(4), s(5), AdjustColor(BevelColor, 6), AdjustColor(BevelColor, 22), 256);
    screen = {screen.Left + s(4), screen.Top + s(4), screen.Right - s(4), screen.Bottom - s(4)};
    Wallpaper.RoundFrameRect(screen, s(3), Metrics.IntScale, AdjustColor(OutlineColor, -48), 256, true, true, true,
                             true);
}

int32_t BandColumn(int32_t I, float BandZoom, float Scale) {
    return uikit::RoundDown(double(float(I) * BandZoom * Scale));
}

int64_t LevelRow(uint32_t Level, int32_t Rows, int32_t AmpHeight) {
    return int64_t(Rows) - int64_t((uint64_t(uint32_t(AmpHeight)) * Level) >> 12);
}

void DrawSpectrum(TDIB& Picture, const TSpectrumView& V) {
    const int32_t h = V.Rows;
    const float zoom = PixelsPerBand(V);
    auto top = [&](int I) { return float(LevelRow(V.Levels[size_t(I)], h, V.AmpHeight)); };
    auto column = [&](int I) { return zoom > 0 ? BandColumn(I, V.BandZoom, V.Scale) : 0; };
    // One span per column in rising order (the bitmap blends them down the rows in one pass).
    std::vector<TDIB::TEdgeSpan> spans;
    spans.reserve(size_t(std::max(0, Picture.Width)) + 128);
    float last = top(0);
    for (int i = 0; i < 127; ++i) {
        const float t0 = top(i), previous = last;
        const int32_t x = column(i);
        if (t0 > 0) spans.push_back({x, t0, previous});
        last = t0;
        const int64_t count = int64_t(column(i + 1)) - x;
        if (count <= 1) continue;
        const double slope = (double(top(i + 1)) - t0) / double(count);
        // Columns right of the picture draw nothing; only the band's last top is still needed.
        const int64_t drawn = std::min<int64_t>(count, int64_t(Picture.Width) - x);
        float t = t0;
        for (int64_t j = 1; j < drawn; ++j) {
            const float p = t;
            t = float(t0 + double(j) * slope);
            if (t > 0) spans.push_back({int32_t(x + j), t, p});
        }
        last = float(t0 + double(count - 1) * slope);
    }
    Picture.EdgeColumns(spans.data(), int32_t(spans.size()), h - 1, SpectrumFillColor, 2, SpectrumFillAlpha);
    if (!V.ShowPeaks) return;
    // Peak markers in 1/4096 pixel, one per group of four bands, from the middle of the first group.
    const int64_t bottom = (int64_t(h) + 1) * 4096;
    auto markerRow = [&](int32_t Peak) {
        return int32_t(std::clamp<int64_t>(bottom - int64_t(V.AmpHeight) * Peak, INT32_MIN, INT32_MAX));
    };
    const int64_t step = zoom > 0 ? uikit::RoundDown(double(16384.0f * V.BandZoom * V.Scale)) : 0;
    for (int c = V.Stereo ? 1 : 0; c >= 0; --c) {
        int64_t px = zoom > 0 ? uikit::RoundDown(double(24576.0f * V.BandZoom * V.Scale)) : 0;
        int32_t y0 = markerRow(V.Peaks[size_t(c)][0]);
        // A zoom so large that the ends leave the 32-bit range puts them far right of any picture.
        for (int j = 1; j < 32 && px <= INT32_MAX; ++j, px += step) {
            const int32_t yj = markerRow(V.Peaks[size_t(c)][size_t(j)]);
            if (yj < bottom || y0 < bottom) Picture.ThickLineFx(int32_t(px - step), y0, int32_t(px), yj, PeakColors[c]);
            y0 = yj;
        }
    }
}

std::unique_ptr<TDIB> BackgroundUnder(const TDIB& Wallpaper, const TRect& Scope) {
    const int64_t w = int64_t(Scope.Right) - Scope.Left, h = int64_t(Scope.Bottom) - Scope.Top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
    auto under = std::make_unique<TDIB>(int32_t(w), int32_t(h), 32);
    // Wallpaper pixels the scope lies beyond (a scope sticking out of a panel too small for it) stay black.
    under->FillRect({0, 0, int32_t(w), int32_t(h)}, 0xFF000000, 256);
    TRect source = Scope;
    if (!graphics::IntersectRectInPlace(source, {0, 0, Wallpaper.Width, Wallpaper.Height})) return under;
    Wallpaper.CopyRect(*under, source.Left - Scope.Left, source.Top - Scope.Top, source);
    return under;
}

std::unique_ptr<TDIB> MakeSonogramBuffer(int32_t W, int32_t H, bool Stereo, uikit::TQuickFont* Font) {
    if (W <= 0 || H <= 0 || (Stereo && H > INT32_MAX / 2)) return nullptr;
    auto buffer = std::make_unique<TDIB>(W, H, 32);
    buffer->GradientFill({0, 0, W, H}, 0x646464, 0, 256, 0);
    TRect r{0, 0, W, H};
    if (Font) buffer->DrawText(Font, u"Lumetra", r, 0x1A, 0xFF000000, 256);
    if (Stereo) {
        buffer->Resize(W, 2 * H);
        const size_t bytes = size_t(H) * size_t(buffer->Stride);
        std::memcpy(buffer->ScanLine(H), buffer->ScanLine(0), bytes);
    }
    return buffer;
}

int32_t SonogramColumns(float BandZoom, float Scale) {
    const float z = BandZoom * Scale;
    if (!(std::isfinite(z) && z > 0)) return 0;
    return uikit::RoundDown(double(std::min(127.0f * z, 2147483520.0f)));
}

namespace {

// The byte masks that spread 16 intensities over 16 pixels of Bpp bytes: lane j of vector v takes
// intensity (16 v + j) / Bpp; with Channel >= 0 only that byte of each pixel, with Bpp 4 never
// the alpha byte (0x80 gives 0, which adds nothing).
template <int Bpp>
__m128i SpreadMask(int V, int Channel) {
    alignas(16) int8_t m[16];
    for (int j = 0; j < 16; ++j) {
        const int byte = 16 * V + j, k = byte % Bpp;
        const bool used = Channel >= 0 ? k == Channel : k < 3;
        m[j] = used ? int8_t(byte / Bpp) : int8_t(-128);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <int Bpp>
struct TSpreadMasks {
    __m128i V[Bpp];
};

template <int Bpp>
TSpreadMasks<Bpp> SpreadMasks(int Channel) {
    TSpreadMasks<Bpp> masks;
    for (int v = 0; v < Bpp; ++v) masks.V[v] = SpreadMask<Bpp>(v, Channel);
    return masks;
}

// The history's bytes as the audio thread writes them: 32-bit words, relaxed atomics. P is at a
// multiple of four bytes from its row's start.
inline uint32_t HistoryWord(const uint8_t* P) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(P)))
        .load(std::memory_order_relaxed);
}
inline __m128i History16(const uint8_t* P) {
    return _mm_setr_epi32(int(HistoryWord(P)), int(HistoryWord(P + 4)), int(HistoryWord(P + 8)),
                          int(HistoryWord(P + 12)));
}
inline uint8_t HistoryByte(const uint8_t* Row, int32_t X) {
    return uint8_t(HistoryWord(Row + (X & ~3)) >> (8 * (X & 3)));
}

// Saturated sums of bytes are the saturation table's look-ups (T[a + b] = min(a + b, 255)), done
// 16 at a time; the columns past the last whole group go through the table.
template <int Bpp>
void SonogramRowMono(uint8_t* D, const uint8_t* B, const uint8_t* Q, int32_t N, const uint8_t* T) {
    static const TSpreadMasks<Bpp> masks = SpreadMasks<Bpp>(-1);
    int32_t x = 0;
    for (; x + 16 <= N; x += 16) {
        const __m128i q = History16(Q + x);
        for (int v = 0; v < Bpp; ++v) {
            const size_t at = size_t(x) * Bpp + 16 * size_t(v);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(D + at), _mm_adds_epu8(b, _mm_shuffle_epi8(q, masks.V[v])));
        }
    }
    for (; x < N; ++x) {
        uint8_t* p = D + int64_t(x) * Bpp;
        const uint8_t* s = B + int64_t(x) * Bpp;
        const uint8_t q = HistoryByte(Q, x);
        p[0] = T[s[0] + q];
        p[1] = T[s[1] + q];
        p[2] = T[s[2] + q];
    }
}

// Left to red (byte 2), right to blue (byte 0), onto the background already in D.
template <int Bpp>
void SonogramRowStereo(uint8_t* D, const uint8_t* L, const uint8_t* R, int32_t N, const uint8_t* T) {
    static const TSpreadMasks<Bpp> red = SpreadMasks<Bpp>(2), blue = SpreadMasks<Bpp>(0);
    int32_t x = 0;
    for (; x + 16 <= N; x += 16) {
        const __m128i l = History16(L + x), r = History16(R + x);
        for (int v = 0; v < Bpp; ++v) {
            auto* d = reinterpret_cast<__m128i*>(D + size_t(x) * Bpp + 16 * size_t(v));
            const __m128i add = _mm_or_si128(_mm_shuffle_epi8(l, red.V[v]), _mm_shuffle_epi8(r, blue.V[v]));
            _mm_storeu_si128(d, _mm_adds_epu8(_mm_loadu_si128(d), add));
        }
    }
    for (; x < N; ++x) {
        uint8_t* p = D + int64_t(x) * Bpp;
        p[2] = T[p[2] + HistoryByte(L, x)];
        p[0] = T[p[0] + HistoryByte(R, x)];
    }
}

template <int Bpp>
void SonogramRows(uint8_t* D, int64_t A, int32_t H, const uint8_t* First, int64_t C, int32_t Start, bool Stereo,
                  int32_t N, const uint8_t* T) {
    const uint8_t* b = D + H * A;
    const uint8_t* q = First + Start * C;
    const uint8_t* last = First + (H - 1) * C;
    const int64_t right = int64_t(H) * C;
    if (Stereo) std::memcpy(D, b, size_t(H) * size_t(A));  // the whole background; the rows lie back to back
    for (int32_t i = 0; i < H; ++i) {
        if (Stereo) SonogramRowStereo<Bpp>(D, q, q + right, N, T);
        else SonogramRowMono<Bpp>(D, b, q, N, T);
        q = q == last ? First : q + C;
        b += A;
        D += A;
    }
}

}  // namespace

void DrawSonogram(TDIB& Picture, int32_t Rows, const TDIB& Buffer, int32_t Row, bool Stereo, int32_t Columns) {
    const int32_t h = Rows;
    if (h <= 0 || !Picture.Bits || !Buffer.Bits || Picture.Height < 2 * int64_t(h) || Buffer.Height < h ||
        (Stereo && Buffer.Height < 2 * int64_t(h)) || (Picture.BytesPerPixel != 3 && Picture.BytesPerPixel != 4))
        return;
    const int32_t n =
        std::clamp(Columns, 0, std::min<int32_t>(Picture.Width, int32_t(std::min<int64_t>(Buffer.Stride, INT32_MAX))));
    const int32_t start = Row >= 0 && Row < h ? Row : 0;
    uint8_t* d = Picture.SharedImage->PixelBuffer;
    const uint8_t* first = Buffer.SharedImage->PixelBuffer;
    if (Picture.BytesPerPixel == 3)
        SonogramRows<3>(d, Picture.Stride, h, first, Buffer.Stride, start, Stereo, n, graphics::SaturationTable);
    else SonogramRows<4>(d, Picture.Stride, h, first, Buffer.Stride, start, Stereo, n, graphics::SaturationTable);
}

}  // namespace editor
