// Headless graphics objects: sections are heap pixel memory, contexts are a selected section plus
// clip region, origin, stretch mode and palette; blits go through the core's pixel conversion.
// User-interface thread only; the live-object count is atomic so leak tests may read it anywhere.
#include "platform/Graphics.h"
#include "platform/PixelConvert.h"
#include "platform/headless/TestHooks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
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

}  // namespace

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
    BlitSurface(Target->Section->Surface, d, Source, Src, Rop, Target->Clip ? &*Target->Clip : nullptr);
    return true;
}

bool StretchBlit(TDCHandle Target, const TIntRect& Dst, TDCHandle Source, const TIntRect& Src, uint32_t Rop) {
    if (!Source || !Source->Section) return false;
    TIntRect s = Src;
    s.Left += Source->OriginX, s.Right += Source->OriginX, s.Top += Source->OriginY, s.Bottom += Source->OriginY;
    return StretchBitsToDC(Target, Dst, Source->Section->Surface, s, Rop);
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
