// Headless graphics objects: sections are heap pixel memory, contexts are a selected section plus
// clip region, origin, stretch mode and palette; blits convert pixel by pixel through colours.
// User-interface thread only; the live-object count is atomic so leak tests may read it anywhere.
#include "platform/Graphics.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

struct TBitmapSection {
    std::unique_ptr<uint8_t[]> Pixels;   // owned pixel memory
    TPixelSurface Surface;               // Bits points into Pixels
    uint8_t Table[256 * 4] = {};         // colour table for 8 bits or fewer
};

struct TDeviceContext {
    TSectionHandle Section = nullptr;    // not owned: selected by the caller
    std::optional<TRegion> Clip;
    int32_t OriginX = 0, OriginY = 0;
    int StretchMode = BLACKONWHITE;
    TPaletteHandle Palette = nullptr;    // not owned
};

struct TLogicalPalette {
    std::vector<uint8_t> Entries;        // blue, green, red, flags
};

namespace {

std::atomic<int> LiveObjects{0};
int SectionFailures = 0;

using TSpans = std::vector<std::pair<int32_t, int32_t>>;

// Spans of Rects over the band [Y0, Y1), which no rectangle edge crosses.
TSpans SpansIn(const std::vector<TIntRect>& Rects, int32_t Y0, int32_t Y1) {
    TSpans s;
    for (const TIntRect& r : Rects)
        if (r.Top <= Y0 && r.Bottom >= Y1 && r.Left < r.Right) s.emplace_back(r.Left, r.Right);
    std::sort(s.begin(), s.end());
    TSpans merged;
    for (const auto& p : s) {
        if (!merged.empty() && p.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, p.second);
        else
            merged.push_back(p);
    }
    return merged;
}

bool Covered(const TSpans& S, int32_t X) {
    for (const auto& p : S)
        if (X >= p.first && X < p.second) return true;
    return false;
}

bool Apply(bool A, bool B, TRegion::TCombineMode Mode) {
    switch (Mode) {
    case TRegion::rgnAnd: return A && B;
    case TRegion::rgnOr: return A || B;
    case TRegion::rgnXor: return A != B;
    case TRegion::rgnDiff: return A && !B;
    case TRegion::rgnCopy: return A;
    }
    return false;
}

TSpans CombineSpans(const TSpans& A, const TSpans& B, TRegion::TCombineMode Mode) {
    std::vector<int32_t> xs;
    for (const auto& p : A) xs.insert(xs.end(), {p.first, p.second});
    for (const auto& p : B) xs.insert(xs.end(), {p.first, p.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    TSpans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Apply(Covered(A, xs[i]), Covered(B, xs[i]), Mode)) continue;
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

// The banded form: elementary bands from every edge, identical neighbouring bands merged.
std::vector<TIntRect> Banded(const std::vector<TIntRect>& A, const std::vector<TIntRect>& B,
                             TRegion::TCombineMode Mode) {
    std::vector<int32_t> ys;
    for (const auto* set : {&A, &B})
        for (const TIntRect& r : *set)
            if (!r.Empty()) ys.insert(ys.end(), {r.Top, r.Bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<TIntRect> out;
    TSpans last;
    int32_t lastBottom = std::numeric_limits<int32_t>::min();
    size_t bandStart = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const TSpans s = CombineSpans(SpansIn(A, ys[i], ys[i + 1]), SpansIn(B, ys[i], ys[i + 1]), Mode);
        if (s.empty()) continue;
        if (s == last && lastBottom == ys[i]) {
            for (size_t k = bandStart; k < out.size(); ++k) out[k].Bottom = ys[i + 1];
        } else {
            bandStart = out.size();
            for (const auto& p : s) out.push_back({p.first, ys[i], p.second, ys[i + 1]});
            last = s;
        }
        lastBottom = ys[i + 1];
    }
    return out;
}

// Channel value of a masked pixel, spread onto 0..255.
uint32_t FromMask(uint32_t P, uint32_t Mask) {
    if (!Mask) return 0;
    const int shift = __builtin_ctz(Mask);
    const uint32_t max = Mask >> shift;
    return ((P & Mask) >> shift) * 255 / max;
}

uint32_t ToMask(uint32_t V, uint32_t Mask) {
    if (!Mask) return 0;
    const int shift = __builtin_ctz(Mask);
    const uint32_t max = Mask >> shift;
    return ((V * max + 127) / 255) << shift;
}

void Masks(const TPixelSurface& S, uint32_t& R, uint32_t& G, uint32_t& B) {
    R = S.Masks[0], G = S.Masks[1], B = S.Masks[2];
    if (R | G | B) return;
    if (S.BitCount == 16) R = 0x7C00, G = 0x03E0, B = 0x001F;
    else R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
}

uint32_t ReadRaw(const TPixelSurface& S, int32_t X, int32_t Y) {
    const uint8_t* row = S.Bits + int64_t(Y) * S.Stride;
    switch (S.BitCount) {
    case 1: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
    case 8: return row[X];
    case 16: return uint32_t(row[2 * X]) | uint32_t(row[2 * X + 1]) << 8;
    case 24: return uint32_t(row[3 * X]) | uint32_t(row[3 * X + 1]) << 8 | uint32_t(row[3 * X + 2]) << 16;
    case 32: { uint32_t v; std::memcpy(&v, row + 4 * X, 4); return v; }
    }
    return 0;
}

void WriteRaw(const TPixelSurface& S, int32_t X, int32_t Y, uint32_t V) {
    uint8_t* row = S.Bits + int64_t(Y) * S.Stride;
    switch (S.BitCount) {
    case 1: { const int sh = 7 - (X & 7); row[X >> 3] = uint8_t((row[X >> 3] & ~(1 << sh)) | ((V & 1) << sh)); break; }
    case 4: { const int sh = (X & 1) ? 0 : 4; row[X >> 1] = uint8_t((row[X >> 1] & ~(15 << sh)) | ((V & 15) << sh)); break; }
    case 8: row[X] = uint8_t(V); break;
    case 16: row[2 * X] = uint8_t(V); row[2 * X + 1] = uint8_t(V >> 8); break;
    case 24: row[3 * X] = uint8_t(V); row[3 * X + 1] = uint8_t(V >> 8); row[3 * X + 2] = uint8_t(V >> 16); break;
    case 32: std::memcpy(row + 4 * X, &V, 4); break;
    }
}

uint32_t ColorOfRaw(const TPixelSurface& S, uint32_t P) {
    if (S.BitCount <= 8) {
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
    default: return S;
    }
}

bool KnownRop(uint32_t Rop) {
    return Rop == SRCCOPY || Rop == SRCPAINT || Rop == SRCAND || Rop == SRCINVERT || Rop == BLACKNESS ||
           Rop == WHITENESS;
}

// Core of every blit: Dst in device pixels of Target, optionally limited by Clip.
void Blit(const TPixelSurface& Target, TIntRect Dst, const TPixelSurface& Source, TIntRect Src, uint32_t Rop,
          const TRegion* Clip) {
    if (!Target.Bits || !Source.Bits || Dst.Empty() || Src.Empty()) return;
    const int64_t dw = Dst.Right - Dst.Left, dh = Dst.Bottom - Dst.Top;
    const int64_t sw = Src.Right - Src.Left, sh = Src.Bottom - Src.Top;
    const bool raw32 = Target.BitCount == 32 && Source.BitCount == 32 && !(Target.Masks[0] | Source.Masks[0]);
    TColorMapper map{Target};
    const int32_t y0 = std::max(Dst.Top, 0), y1 = std::min<int32_t>(Dst.Bottom, Target.Height);
    const int32_t x0 = std::max(Dst.Left, 0), x1 = std::min<int32_t>(Dst.Right, Target.Width);
    for (int32_t y = y0; y < y1; ++y) {
        // Nearest source row of the destination row's centre.
        const int64_t sy = Src.Top + ((int64_t(y - Dst.Top) * 2 + 1) * sh) / (2 * dh);
        if (sy < 0 || sy >= Source.Height) continue;
        for (int32_t x = x0; x < x1; ++x) {
            if (Clip && !Clip->Contains(x, y)) continue;
            const int64_t sx = Src.Left + ((int64_t(x - Dst.Left) * 2 + 1) * sw) / (2 * dw);
            if (sx < 0 || sx >= Source.Width) continue;
            const uint32_t s = ReadRaw(Source, int32_t(sx), int32_t(sy));
            if (raw32) {
                WriteRaw(Target, x, y, ApplyRop(s, ReadRaw(Target, x, y), Rop));
                continue;
            }
            uint32_t c = ColorOfRaw(Source, s);
            if (Rop != SRCCOPY) c = ApplyRop(c, ColorOfRaw(Target, ReadRaw(Target, x, y)), Rop) & 0xFFFFFF;
            WriteRaw(Target, x, y, map(c));
        }
    }
}

}  // namespace

// ---- regions

TRegion::TRegion(const TIntRect& R) {
    if (!R.Empty()) Rects.push_back(R);
}

TRegion TRegion::FromRects(const std::vector<TIntRect>& Rects) {
    TRegion r;
    r.Rects = Banded(Rects, {}, rgnOr);
    return r;
}

void TRegion::Combine(const TRegion& A, const TRegion& B, TCombineMode Mode) {
    Rects = Banded(A.Rects, Mode == rgnCopy ? std::vector<TIntRect>{} : B.Rects, Mode);
}

TRegion TRegion::Combined(const TRegion& B, TCombineMode Mode) const {
    TRegion r;
    r.Combine(*this, B, Mode);
    return r;
}

TIntRect TRegion::Box() const {
    if (Rects.empty()) return {};
    TIntRect b = Rects.front();
    for (const TIntRect& r : Rects) {
        b.Left = std::min(b.Left, r.Left), b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right), b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

void TRegion::Offset(int32_t DX, int32_t DY) {
    for (TIntRect& r : Rects) r.Left += DX, r.Right += DX, r.Top += DY, r.Bottom += DY;
}

bool TRegion::Contains(int32_t X, int32_t Y) const {
    for (const TIntRect& r : Rects)
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return true;
    return false;
}

bool TRegion::Overlaps(const TIntRect& R) const {
    for (const TIntRect& r : Rects)
        if (r.Left < R.Right && R.Left < r.Right && r.Top < R.Bottom && R.Top < r.Bottom) return true;
    return false;
}

// ---- sections

TSectionHandle CreateBitmapSection(const TBitmapInfoHeader* Info, uint8_t** Bits) {
    if (Bits) *Bits = nullptr;
    if (!Info || Info->Size < 40 || Info->Planes != 1) return nullptr;
    if (SectionFailures > 0) {
        --SectionFailures;
        return nullptr;
    }
    const int bc = Info->BitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return nullptr;
    if (Info->Compression != BI_RGB && !(Info->Compression == BI_BITFIELDS && (bc == 16 || bc == 32)))
        return nullptr;
    const int64_t w = Info->Width, h = std::abs(int64_t(Info->Height));
    if (w <= 0 || h <= 0) return nullptr;
    const int64_t stride = ((w * bc + 31) / 32) * 4;
    // The system's sections are limited; refusing huge ones keeps the failure path real.
    if (stride * h > (int64_t(1) << 31)) return nullptr;
    auto s = std::make_unique<TBitmapSection>();
    s->Pixels.reset(new (std::nothrow) uint8_t[size_t(stride * h)]);
    if (!s->Pixels) return nullptr;
    TPixelSurface& f = s->Surface;
    f.Bits = s->Pixels.get();
    f.Width = int32_t(w), f.Height = int32_t(h), f.Stride = stride, f.BitCount = bc;
    const uint8_t* after = reinterpret_cast<const uint8_t*>(Info) + Info->Size;
    if (Info->Compression == BI_BITFIELDS) {
        std::memcpy(f.Masks, after, 12);
        after += Info->Size == 40 ? 12 : 0;
    }
    if (bc <= 8) {
        const int count = Info->ClrUsed ? int(std::min<uint32_t>(Info->ClrUsed, 1u << bc)) : 1 << bc;
        std::memcpy(s->Table, after, size_t(count) * 4);
        f.ColorTable = s->Table;
        f.ColorCount = count;
    }
    if (Bits) *Bits = f.Bits;
    ++LiveObjects;
    return s.release();
}

void DeleteBitmapSection(TSectionHandle Section) {
    if (!Section) return;
    delete Section;
    --LiveObjects;
}

TPixelSurface SectionSurface(TSectionHandle Section) { return Section ? Section->Surface : TPixelSurface{}; }

void SetSectionColorTable(TSectionHandle Section, const uint8_t* Entries, int Count) {
    if (!Section || Section->Surface.BitCount > 8 || !Entries) return;
    Count = std::clamp(Count, 0, 1 << Section->Surface.BitCount);
    std::memcpy(Section->Table, Entries, size_t(Count) * 4);
    Section->Surface.ColorCount = Count;
}

// ---- contexts

TDCHandle CreateMemoryDC() {
    ++LiveObjects;
    return new TDeviceContext;
}

void DeleteDC(TDCHandle DC) {
    if (!DC) return;
    delete DC;
    --LiveObjects;
}

TSectionHandle SelectSection(TDCHandle DC, TSectionHandle Section) {
    if (!DC) return nullptr;
    return std::exchange(DC->Section, Section);
}

TSectionHandle SelectedSection(TDCHandle DC) { return DC ? DC->Section : nullptr; }

void SelectClipRegion(TDCHandle DC, const TRegion* Region) {
    if (!DC) return;
    if (Region) DC->Clip = *Region;
    else DC->Clip.reset();
}

bool GetClipRegion(TDCHandle DC, TRegion& Region) {
    if (!DC || !DC->Clip) return false;
    Region = *DC->Clip;
    return true;
}

void SetDCOrigin(TDCHandle DC, int32_t X, int32_t Y) {
    if (DC) DC->OriginX = X, DC->OriginY = Y;
}

void GetDCOrigin(TDCHandle DC, int32_t& X, int32_t& Y) {
    X = DC ? DC->OriginX : 0;
    Y = DC ? DC->OriginY : 0;
}

int SetStretchMode(TDCHandle DC, int Mode) {
    if (!DC || Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
    return std::exchange(DC->StretchMode, Mode);
}

int GetStretchMode(TDCHandle DC) { return DC ? DC->StretchMode : 0; }

TPaletteHandle SelectPalette(TDCHandle DC, TPaletteHandle Palette) {
    if (!DC) return nullptr;
    return std::exchange(DC->Palette, Palette);
}

int RealizePalette(TDCHandle DC) { return DC && DC->Palette ? int(DC->Palette->Entries.size() / 4) : 0; }

void FlushDrawing() {}

bool StretchBitsToDC(TDCHandle Target, const TIntRect& Dst, const TPixelSurface& Source, const TIntRect& Src,
                     uint32_t Rop) {
    if (!Target || !Target->Section || !KnownRop(Rop)) return false;
    TIntRect d = Dst;
    d.Left += Target->OriginX, d.Right += Target->OriginX, d.Top += Target->OriginY, d.Bottom += Target->OriginY;
    Blit(Target->Section->Surface, d, Source, Src, Rop, Target->Clip ? &*Target->Clip : nullptr);
    return true;
}

bool StretchBlit(TDCHandle Target, const TIntRect& Dst, TDCHandle Source, const TIntRect& Src, uint32_t Rop) {
    if (!Source || !Source->Section) return false;
    TIntRect s = Src;
    s.Left += Source->OriginX, s.Right += Source->OriginX, s.Top += Source->OriginY, s.Bottom += Source->OriginY;
    return StretchBitsToDC(Target, Dst, Source->Section->Surface, s, Rop);
}

void ConvertSurface(const TPixelSurface& Target, const TIntRect& Dst, const TPixelSurface& Source,
                    const TIntRect& Src) {
    Blit(Target, Dst, Source, Src, SRCCOPY, nullptr);
}

void CopySurfaceRaw(const TPixelSurface& Target, int32_t X, int32_t Y, const TPixelSurface& Source,
                    const TIntRect& Src) {
    if (!Target.Bits || !Source.Bits || Target.BitCount != Source.BitCount) return;
    for (int32_t y = Src.Top; y < Src.Bottom; ++y) {
        const int32_t ty = Y + y - Src.Top;
        if (y < 0 || y >= Source.Height || ty < 0 || ty >= Target.Height) continue;
        for (int32_t x = Src.Left; x < Src.Right; ++x) {
            const int32_t tx = X + x - Src.Left;
            if (x < 0 || x >= Source.Width || tx < 0 || tx >= Target.Width) continue;
            WriteRaw(Target, tx, ty, ReadRaw(Source, x, y));
        }
    }
}

uint32_t SurfacePixelColor(const TPixelSurface& S, int32_t X, int32_t Y) {
    if (!S.Bits || X < 0 || Y < 0 || X >= S.Width || Y >= S.Height) return 0;
    return ColorOfRaw(S, ReadRaw(S, X, Y));
}

// ---- palettes

TPaletteHandle CreateLogicalPalette(const uint8_t* Entries, int Count) {
    if (!Entries || Count <= 0 || Count > 256) return nullptr;
    auto* p = new TLogicalPalette;
    p->Entries.assign(Entries, Entries + 4 * Count);
    ++LiveObjects;
    return p;
}

void DeletePalette(TPaletteHandle Palette) {
    if (!Palette) return;
    delete Palette;
    --LiveObjects;
}

int PaletteEntryCount(TPaletteHandle Palette) { return Palette ? int(Palette->Entries.size() / 4) : 0; }

int GetPaletteEntries(TPaletteHandle Palette, uint8_t* Entries, int MaxCount) {
    if (!Palette || !Entries || MaxCount <= 0) return 0;
    const int n = std::min(MaxCount, PaletteEntryCount(Palette));
    std::memcpy(Entries, Palette->Entries.data(), size_t(n) * 4);
    return n;
}

int LiveGraphicsObjects() { return LiveObjects.load(); }
void FailNextSections(int Count) { SectionFailures = std::max(0, Count); }

}  // namespace platform
