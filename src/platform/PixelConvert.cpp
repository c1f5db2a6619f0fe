// Pixel conversion between surfaces of any layout: raw values are read and written per bit count,
// converted through their colours, and mapped onto colour tables by the nearest entry.
#include "platform/PixelConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Channel value of a masked pixel, spread onto 0..255.
uint32_t FromMask(uint32_t P, uint32_t Mask) {
    // An empty mask must leave here: the trailing-zero count would be 32, too far to shift, and
    // max would be a zero divisor.
    if (!Mask) return 0;
    const int shift = std::countr_zero(Mask);
    const uint32_t max = Mask >> shift;
    // With mask 0x7C00 the shift is 10 and max is 31, so a channel value of 16 gives 16 * 255 / 31
    // = 131, rounded down.
    return ((P & Mask) >> shift) * 255 / max;
}

// The way back from FromMask, rounded to nearest: 131 on a five-bit mask gives (131 * 31 + 127) /
// 255 = 16, the value it came from. V must lie in 0..255, or the result spills out of the mask.
uint32_t ToMask(uint32_t V, uint32_t Mask) {
    if (!Mask) return 0;
    const int shift = std::countr_zero(Mask);
    const uint32_t max = Mask >> shift;
    return ((V * max + 127) / 255) << shift;
}

void Masks(const TPixelSurface& S, uint32_t& R, uint32_t& G, uint32_t& B) {
    R = S.Masks[0], G = S.Masks[1], B = S.Masks[2];
    // One non-zero mask is enough for all three to be taken as given. Otherwise 16-bit pixels
    // count as 5-5-5 and the rest as 8-8-8.
    if (R | G | B) return;
    if (S.BitCount == 16) R = 0x7C00, G = 0x03E0, B = 0x001F;
    else R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
}

// X and Y are not checked, so callers must keep them inside the surface. Below 8 bits the leftmost
// pixel sits in the highest bits: at 1 bit, X = 10 is byte 1, shifted down by 5.
uint32_t ReadRaw(const TPixelSurface& S, int32_t X, int32_t Y) {
    const uint8_t* row = S.Bits + int64_t(Y) * S.Stride;
    switch (S.BitCount) {
    case 1: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
    case 8: return row[X];
    case 16: return uint32_t(row[2 * X]) | uint32_t(row[2 * X + 1]) << 8;
    case 24: return uint32_t(row[3 * X]) | uint32_t(row[3 * X + 1]) << 8 | uint32_t(row[3 * X + 2]) << 16;
    case 32: {
        uint32_t v;
        // Copied bytewise because a row need not be aligned for a 32-bit load.
        std::memcpy(&v, row + 4 * X, 4);
        return v;
    }
    }
    return 0;
}

void WriteRaw(const TPixelSurface& S, int32_t X, int32_t Y, uint32_t V) {
    uint8_t* row = S.Bits + int64_t(Y) * S.Stride;
    switch (S.BitCount) {
    case 1: {
        const int sh = 7 - (X & 7);
        // Pixels sharing the byte must survive, so only this pixel's bit is cleared before the new
        // one goes in.
        row[X >> 3] = uint8_t((row[X >> 3] & ~(1 << sh)) | ((V & 1) << sh));
        break;
    }
    case 4: {
        const int sh = (X & 1) ? 0 : 4;
        row[X >> 1] = uint8_t((row[X >> 1] & ~(15 << sh)) | ((V & 15) << sh));
        break;
    }
    case 8: row[X] = uint8_t(V); break;
    case 16:
        row[2 * X] = uint8_t(V);
        row[2 * X + 1] = uint8_t(V >> 8);
        break;
    case 24:
        row[3 * X] = uint8_t(V);
        row[3 * X + 1] = uint8_t(V >> 8);
        row[3 * X + 2] = uint8_t(V >> 16);
        break;
    case 32: std::memcpy(row + 4 * X, &V, 4); break;
    }
}

uint32_t ColorOfRaw(const TPixelSurface& S, uint32_t P) {
    if (S.BitCount <= 8) {
        // An index past the table, or a missing table, reads as black.
        if (!S.ColorTable || int(P) >= S.ColorCount) return 0;
        const uint8_t* e = S.ColorTable + 4 * P;
        return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    }
    if (S.BitCount == 24) return P;
    uint32_t r, g, b;
    Masks(S, r, g, b);
    return FromMask(P, r) << 16 | FromMask(P, g) << 8 | FromMask(P, b);
}

// Raw value of colour C (0x00RRGGBB) on S; for indexed surfaces the nearest table entry.
struct TColorMapper {
    const TPixelSurface& S;
    // Colours have a zero top byte, so this start value matches none and the first lookup searches
    // the table. The remembered pair holds only while the table stays unchanged.
    uint32_t LastColor = 0xFFFFFFFF, LastRaw = 0;
    uint32_t operator()(uint32_t C) {
        if (S.BitCount > 8) {
            if (S.BitCount == 24) return C;
            uint32_t r, g, b;
            Masks(S, r, g, b);
            return ToMask((C >> 16) & 255, r) | ToMask((C >> 8) & 255, g) | ToMask(C & 255, b);
        }
        if (C == LastColor) return LastRaw;
        int best = 0, bestD = std::numeric_limits<int>::max();
        for (int i = 0; i < S.ColorCount && S.ColorTable; ++i) {
            const uint8_t* e = S.ColorTable + 4 * i;
            const int db = int(e[0]) - int(C & 255), dg = int(e[1]) - int((C >> 8) & 255),
                      dr = int(e[2]) - int((C >> 16) & 255);
            const int d = db * db + dg * dg + dr * dr;
            // The strict comparison keeps the lowest index among equally near entries. Without a
            // table the loop never runs and the result is 0.
            if (d < bestD) bestD = d, best = i;
        }
        LastColor = C, LastRaw = uint32_t(best);
        return LastRaw;
    }
};

uint32_t ApplyRop(uint32_t S, uint32_t D, uint32_t Rop) {
    switch (Rop) {
    case SRCPAINT: return S | D;
    case SRCAND: return S & D;
    case SRCINVERT: return S ^ D;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFFFF;
    // SRCCOPY lands here, and so does any code that KnownRop rejects.
    default: return S;
    }
}

}  // namespace

bool KnownRop(uint32_t Rop) {
    return Rop == SRCCOPY || Rop == SRCPAINT || Rop == SRCAND || Rop == SRCINVERT || Rop == BLACKNESS ||
           Rop == WHITENESS;
}

void BlitSurface(const TPixelSurface& Target, TIntRect Dst, const TPixelSurface& Source, TIntRect Src, uint32_t Rop,
                 const TRegion* Clip) {
    if (!Target.Bits || !Source.Bits || Dst.Empty() || Src.Empty()) return;
    const int64_t dw = Dst.Right - Dst.Left, dh = Dst.Bottom - Dst.Top;
    const int64_t sw = Src.Right - Src.Left, sh = Src.Bottom - Src.Top;
    // With no red mask on either side, 32-bit values are moved as they stand, which keeps the top
    // byte that the path through colours would clear.
    const bool raw32 = Target.BitCount == 32 && Source.BitCount == 32 && !(Target.Masks[0] | Source.Masks[0]);
    const int32_t y0 = std::max(Dst.Top, 0), y1 = std::min<int32_t>(Dst.Bottom, Target.Height);
    const int32_t x0 = std::max(Dst.Left, 0), x1 = std::min<int32_t>(Dst.Right, Target.Width);
    if (raw32 && Rop == SRCCOPY && dw == sw && dh == sh) {
        // Unscaled 32-bit copies (every window update) move whole rows, one clip rectangle at a time;
        // the nearest-pixel rule below gives exactly these pixels.
        const int64_t ox = int64_t(Src.Left) - Dst.Left, oy = int64_t(Src.Top) - Dst.Top;
        auto copyPart = [&](const TIntRect& R) {
            // -ox is the target column where source column 0 lands. With Dst.Left = 2 and Src.Left
            // = -3, ox is -5, so columns before 5 have no source pixel and are left alone.
            const int64_t l = std::max<int64_t>({R.Left, x0, -ox}),
                          r = std::min<int64_t>({R.Right, x1, Source.Width - ox});
            const int64_t t = std::max<int64_t>({R.Top, y0, -oy}),
                          b = std::min<int64_t>({R.Bottom, y1, Source.Height - oy});
            if (l >= r || t >= b) return;
            const size_t bytes = size_t(r - l) * 4;
            // One surface copied onto itself downwards must take its rows from the bottom up.
            const bool upwards = Target.Bits == Source.Bits && oy < 0;
            for (int64_t i = 0; i < b - t; ++i) {
                const int64_t y = upwards ? b - 1 - i : t + i;
                // Within one row source and target may overlap too, hence memmove.
                std::memmove(Target.Bits + y * Target.Stride + l * 4,
                             Source.Bits + (y + oy) * Source.Stride + (l + ox) * 4, bytes);
            }
        };
        if (!Clip) return copyPart(Dst);
        for (const TIntRect& R : Clip->RectsInOrder()) copyPart(R);
        return;
    }
    // One mapper serves the whole blit, so a run of equal colours costs a single table search.
    TColorMapper map{Target};
    for (int32_t y = y0; y < y1; ++y) {
        // Nearest source row of the destination row's centre.
        const int64_t sy = Src.Top + ((int64_t(y - Dst.Top) * 2 + 1) * sh) / (2 * dh);
        if (sy < 0 || sy >= Source.Height) continue;
        for (int32_t x = x0; x < x1; ++x) {
            if (Clip && !Clip->Contains(x, y)) continue;
            // Doubling keeps the half-pixel centre in integers. Stretching 2 columns to 4 gives 0,
            // 0, 1, 1; shrinking 4 to 2 gives 1 and 3; equal widths map one to one.
            const int64_t sx = Src.Left + ((int64_t(x - Dst.Left) * 2 + 1) * sw) / (2 * dw);
            if (sx < 0 || sx >= Source.Width) continue;
            const uint32_t s = ReadRaw(Source, int32_t(sx), int32_t(sy));
            if (raw32) {
                WriteRaw(Target, x, y, ApplyRop(s, ReadRaw(Target, x, y), Rop));
                continue;
            }
            uint32_t c = ColorOfRaw(Source, s);
            // The operation works on colours because table indices have no bitwise meaning. The
            // cut to 24 bits matters for WHITENESS: 0xFFFFFFFF would equal the mapper's start
            // value and return entry 0 without a search.
            if (Rop != SRCCOPY) c = ApplyRop(c, ColorOfRaw(Target, ReadRaw(Target, x, y)), Rop) & 0xFFFFFF;
            WriteRaw(Target, x, y, map(c));
        }
    }
}

void ConvertSurface(const TPixelSurface& Target, const TIntRect& Dst, const TPixelSurface& Source,
                    const TIntRect& Src) {
    BlitSurface(Target, Dst, Source, Src, SRCCOPY, nullptr);
}

void CopySurfaceRaw(const TPixelSurface& Target, int32_t X, int32_t Y, const TPixelSurface& Source,
                    const TIntRect& Src) {
    // Raw values mean the same only at equal bit counts, so other pairs are left untouched. Masks
    // and colour tables are not compared.
    if (!Target.Bits || !Source.Bits || Target.BitCount != Source.BitCount) return;
    for (int32_t y = Src.Top; y < Src.Bottom; ++y) {
        const int32_t ty = Y + y - Src.Top;
        if (y < 0 || y >= Source.Height || ty < 0 || ty >= Target.Height) continue;
        for (int32_t x = Src.Left; x < Src.Right; ++x) {
            const int32_t tx = X + x - Src.Left;
            // Pixels are skipped one by one rather than the rectangle moved, so the rest keep
            // their place: with X = 0 and Src.Left = -2, source column 0 still lands on column 2.
            if (x < 0 || x >= Source.Width || tx < 0 || tx >= Target.Width) continue;
            WriteRaw(Target, tx, ty, ReadRaw(Source, x, y));
        }
    }
}

uint32_t SurfacePixelColor(const TPixelSurface& S, int32_t X, int32_t Y) {
    // Outside the surface the answer is 0, which cannot be told from a black pixel.
    if (!S.Bits || X < 0 || Y < 0 || X >= S.Width || Y >= S.Height) return 0;
    return ColorOfRaw(S, ReadRaw(S, X, Y));
}

}  // namespace platform
