// Headless graphics objects: sections are heap pixel memory, contexts are a selected section plus
// clip region, origin, stretch mode and palette; blits go through the core's pixel conversion.
// User-interface thread only; the live-object count is atomic so leak tests may read it anywhere.
#include "platform/Graphics.h"
#include "platform/PixelConvert.h"
#include "platform/headless/DeviceContexts.h"
#include "platform/headless/TestHooks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// Serves both as a caller's bitmap and as a window's surface. Surface.Bits points into Pixels and
// Surface.ColorTable into Table, so the object has to stay at one heap address for its whole life.
struct TBitmapSection {
    std::unique_ptr<uint8_t[]> Pixels;  // owned pixel memory
    TPixelSurface Surface;              // Bits points into Pixels
    uint8_t Table[256 * 4] = {};        // colour table for 8 bits or fewer
    // Window surfaces: direct drawings holding it, and whether its window let it go meanwhile
    // (the last holder frees it then). Under SurfaceHolds.
    int Holds = 0;
    bool Released = false;
};

// Two kinds share this type, told apart by IsWindow: a memory context draws into Section, a window
// context into Target.Surface and leaves Section null.
struct TDeviceContext {
    TSectionHandle Section = nullptr;  // not owned: selected by the caller
    // Device coordinates. No value means unlimited, while an empty region means that nothing may
    // be drawn.
    std::optional<TRegion> Clip;
    int32_t OriginX = 0, OriginY = 0;
    int StretchMode = BLACKONWHITE;
    TPaletteHandle Palette = nullptr;  // not owned
    // Window contexts (platform/headless/DeviceContexts.h).
    TWindowHandle Window = 0;
    // Set once by NewWindowDC. It keeps DeleteDC and SelectSection away from window contexts, and
    // stays true after DetachWindowDC.
    bool IsWindow = false, Whole = false;
    std::optional<TRegion> PaintArea;
    ws::TWindowTarget Target;
};

struct TLogicalPalette {
    std::vector<uint8_t> Entries;  // blue, green, red, flags
};

namespace {

// Counts bitmap sections, contexts and palettes. Window surfaces stay out of it, so their creation
// and deletion must not touch it.
std::atomic<int> LiveObjects{0};
int SectionFailures = 0;
// Window surfaces are let go by the window system, possibly on another window's thread.
std::mutex SurfaceHolds;

}  // namespace

// ---- sections

TSectionHandle CreateBitmapSection(const TBitmapInfoHeader* Info, uint8_t** Bits) {
    // Cleared before any check, so every failure below leaves the caller with a null pointer.
    if (Bits) *Bits = nullptr;
    if (!Info || Info->Size < 40 || Info->Planes != 1) return nullptr;
    // A planned failure is used up only by a request whose header passed the check above.
    if (SectionFailures > 0) {
        --SectionFailures;
        return nullptr;
    }
    const int bc = Info->BitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return nullptr;
    if (Info->Compression != BI_RGB && !(Info->Compression == BI_BITFIELDS && (bc == 16 || bc == 32))) return nullptr;
    // Widened before abs, because the magnitude of the smallest int32_t does not fit in 32 bits.
    const int64_t w = Info->Width, h = std::abs(int64_t(Info->Height));
    if (w <= 0 || h <= 0) return nullptr;
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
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
        // ClrUsed of 0 means a full table, 16 entries for 4 bits. A larger count is cut to what
        // the depth can index, so 300 at 8 bits becomes 256 and the copy fits Table.
        const int count = Info->ClrUsed ? int(std::min<uint32_t>(Info->ClrUsed, 1u << bc)) : 1 << bc;
        std::memcpy(s->Table, after, size_t(count) * 4);
        f.ColorTable = s->Table;
        f.ColorCount = count;
    }
    if (Bits) *Bits = f.Bits;
    ++LiveObjects;
    // Ownership passes to the caller, who gives it back through DeleteBitmapSection.
    return s.release();
}

// Contexts hold plain pointers to their section, so select another one first. Window surfaces go
// through FreeSurfaceSection instead, which respects holds and leaves the count alone.
void DeleteBitmapSection(TSectionHandle Section) {
    if (!Section) return;
    delete Section;
    --LiveObjects;
}

// The view is a copy, but its pointers lead into the section and are good only while that lives.
TPixelSurface SectionSurface(TSectionHandle Section) { return Section ? Section->Surface : TPixelSurface{}; }

void SetSectionColorTable(TSectionHandle Section, const uint8_t* Entries, int Count) {
    if (!Section || Section->Surface.BitCount > 8 || !Entries) return;
    // A 4-bit section takes at most 16 entries. Entries past Count keep their old bytes in Table
    // but fall outside ColorCount.
    Count = std::clamp(Count, 0, 1 << Section->Surface.BitCount);
    std::memcpy(Section->Table, Entries, size_t(Count) * 4);
    Section->Surface.ColorCount = Count;
}

// ---- contexts

TDCHandle CreateMemoryDC() {
    ++LiveObjects;
    return new TDeviceContext;
}

// The selected section and palette are not owned and outlive the context.
void DeleteDC(TDCHandle DC) {
    if (!DC || DC->IsWindow) return;  // window contexts go back through ReleaseDC
    delete DC;
    --LiveObjects;
}

TSectionHandle SelectSection(TDCHandle DC, TSectionHandle Section) {
    if (!DC || DC->IsWindow) return nullptr;
    // The previous section is returned so that the caller can select it back; selecting null makes
    // the context draw nothing.
    return std::exchange(DC->Section, Section);
}

TSectionHandle SelectedSection(TDCHandle DC) { return DC ? DC->Section : nullptr; }

// Region is in device coordinates and the origin is not added, unlike the rectangles given to
// IntersectClipRect and ExcludeClipRect.
void SelectClipRegion(TDCHandle DC, const TRegion* Region) {
    if (!DC) return;
    if (Region) DC->Clip = *Region;
    else DC->Clip.reset();
}

bool GetClipRegion(TDCHandle DC, TRegion& Region) {
    // Without a clip, Region is left as the caller had it.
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
    // 0 reports a refusal; the mode in force then stays.
    if (!DC || Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
    return std::exchange(DC->StretchMode, Mode);
}

int GetStretchMode(TDCHandle DC) { return DC ? DC->StretchMode : 0; }

TPaletteHandle SelectPalette(TDCHandle DC, TPaletteHandle Palette) {
    if (!DC) return nullptr;
    return std::exchange(DC->Palette, Palette);
}

// Nothing is mapped; the result is just the number of four-byte entries in the selected palette.
int RealizePalette(TDCHandle DC) { return DC && DC->Palette ? int(DC->Palette->Entries.size() / 4) : 0; }

// Blits write straight to pixel memory, so there is no batch to flush.
void FlushDrawing() {}

namespace {

// Edges this far out can still be shifted by nearly as much again before int32_t overflows.
constexpr int32_t Plane = 1 << 30;

// Where a context draws: the surface, the offset of device pixels in it and the clip in surface
// pixels (nullopt: none). False when it draws nowhere.
bool DrawTarget(TDCHandle DC, TPixelSurface& Surface, int32_t& DX, int32_t& DY, std::optional<TRegion>& Clip) {
    if (!DC) return false;
    if (!DC->IsWindow) {
        if (!DC->Section) return false;
        Surface = DC->Section->Surface;
        DX = DY = 0;
        Clip = DC->Clip;
        return true;
    }
    if (!DC->Target.Surface) return false;
    Surface = DC->Target.Surface->Surface;
    DX = DC->Target.DeviceX, DY = DC->Target.DeviceY;
    // A window context always yields a clip, even an empty one. The overlap is taken in device
    // coordinates and then shifted: System 10..50 and Clip 30..80 give 30..50, which DeviceX 5
    // turns into 35..55.
    TRegion c = DC->Target.System;
    if (DC->Clip) c.Combine(c, *DC->Clip, TRegion::rgnAnd);
    c.Offset(DX, DY);
    Clip = std::move(c);
    return true;
}

// The area a context can draw on at all, device coordinates.
TRegion DrawableArea(TDCHandle DC) {
    if (DC->IsWindow) return DC->Target.Surface ? DC->Target.System : TRegion();
    if (!DC->Section) return TRegion();
    return TRegion(TIntRect{0, 0, DC->Section->Surface.Width, DC->Section->Surface.Height});
}

// Logical to device: with OriginX 10, a left edge of 5 becomes 15. GetClipBox and BeginDirectDraw
// subtract the origin to go back.
TIntRect ToDevice(TDCHandle DC, const TIntRect& R) {
    return {R.Left + DC->OriginX, R.Top + DC->OriginY, R.Right + DC->OriginX, R.Bottom + DC->OriginY};
}

int KindOf(const TRegion& R) {
    return R.Empty() ? NullRegion : R.RectsInOrder().size() == 1 ? SimpleRegion : ComplexRegion;
}

// Judged after cutting to the drawable area, so a stored clip that lies wholly outside it reports
// NullRegion.
int ClipKind(TDCHandle DC) {
    TRegion a = DrawableArea(DC);
    if (DC->Clip) a.Combine(a, *DC->Clip, TRegion::rgnAnd);
    return KindOf(a);
}

// The clip region, or when there is none the whole plane (everything is inside).
TRegion ClipOrPlane(TDCHandle DC) { return DC->Clip ? *DC->Clip : TRegion(TIntRect{-Plane, -Plane, Plane, Plane}); }

}  // namespace

namespace {

// One blit into a view of just the clip rectangle R (surface pixels), so the cost does not grow
// with the number of rectangles for every pixel; the source mapping stays that of Dst.
void BlitInside(const TPixelSurface& Surface, const TIntRect& Dst, const TPixelSurface& Source, const TIntRect& Src,
                uint32_t Rop, const TIntRect& R) {
    // Needs pixels of whole bytes; callers send surfaces under 8 bits to BlitSurface with a region
    // instead.
    const int32_t bytes = Surface.BitCount / 8;
    // Also cut to the surface, because the view's Bits must not start outside the pixel memory: R
    // 10..50, Dst -5..30 and a surface 20 wide leave 10..20.
    const TIntRect c{std::max({R.Left, Dst.Left, 0}), std::max({R.Top, Dst.Top, 0}),
                     std::min({R.Right, Dst.Right, Surface.Width}), std::min({R.Bottom, Dst.Bottom, Surface.Height})};
    if (c.Empty()) return;
    TPixelSurface view = Surface;
    view.Bits = Surface.Bits + int64_t(c.Top) * Surface.Stride + int64_t(c.Left) * bytes;
    view.Width = c.Right - c.Left, view.Height = c.Bottom - c.Top;
    // Dst is shifted, not cut, so the scale is unchanged. For Dst 0..100 and a view starting at 40
    // it is passed as -40..60, and the view's own bounds do the clipping.
    BlitSurface(view, {Dst.Left - c.Left, Dst.Top - c.Top, Dst.Right - c.Left, Dst.Bottom - c.Top}, Source, Src, Rop,
                nullptr);
}

}  // namespace

bool StretchBitsToDC(TDCHandle Target, const TIntRect& Dst, const TPixelSurface& Source, const TIntRect& Src,
                     uint32_t Rop) {
    // False means an unknown raster operation or no place to draw. A blit that is clipped away
    // completely still counts as success.
    if (!KnownRop(Rop) || !Target) return false;
    // A window context whose system region and clip are one rectangle each (a root's update of
    // one area, mostly): their overlap is the clip, with no region built.
    if (Target->IsWindow && Target->Target.Surface && Target->Target.System.RectsInOrder().size() == 1 &&
        (!Target->Clip || Target->Clip->RectsInOrder().size() <= 1)) {
        const TPixelSurface& surface = Target->Target.Surface->Surface;
        const int32_t dx = Target->Target.DeviceX, dy = Target->Target.DeviceY;
        TIntRect r = Target->Target.System.RectsInOrder()[0];
        if (Target->Clip) {
            // The test above also admits a clip with no rectangles, which must not be indexed.
            if (Target->Clip->Empty()) return true;
            const TIntRect& k = Target->Clip->RectsInOrder()[0];
            r = {std::max(r.Left, k.Left), std::max(r.Top, k.Top), std::min(r.Right, k.Right),
                 std::min(r.Bottom, k.Bottom)};
        }
        // Surfaces under 8 bits fall through to the general path.
        if (surface.BitCount >= 8 && !r.Empty()) {
            const TIntRect d = ToDevice(Target, Dst);
            BlitInside(surface, {d.Left + dx, d.Top + dy, d.Right + dx, d.Bottom + dy}, Source, Src, Rop,
                       {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
            return true;
        }
        if (r.Empty()) return true;
    }
    TPixelSurface surface;
    int32_t dx = 0, dy = 0;
    std::optional<TRegion> clip;
    if (!DrawTarget(Target, surface, dx, dy, clip)) return false;
    const TIntRect d = ToDevice(Target, Dst);
    const TIntRect dst{d.Left + dx, d.Top + dy, d.Right + dx, d.Bottom + dy};
    // BlitSurface applies the region itself here, since a view cannot start in the middle of a
    // byte.
    if (!clip || surface.BitCount < 8) {
        BlitSurface(surface, dst, Source, Src, Rop, clip ? &*clip : nullptr);
        return true;
    }
    for (const TIntRect& r : clip->RectsInOrder()) BlitInside(surface, dst, Source, Src, Rop, r);
    return true;
}

// Lends out a window surface's pixels for one rectangle. After false the caller has to draw
// through the blits; after true it must call EndDirectDraw, or a released surface is never freed.
bool BeginDirectDraw(TDCHandle DC, TDirectDraw& Target) {
    Target = TDirectDraw{};
    if (!DC || !DC->IsWindow || !DC->Target.Surface) return false;
    const TPixelSurface& surface = DC->Target.Surface->Surface;
    const auto& system = DC->Target.System.RectsInOrder();
    // Only plain 32-bit pixels without masks qualify, and the drawable part must be one rectangle,
    // as the caller gets no region to clip by. An empty clip fails here too.
    if (surface.BitCount != 32 || (surface.Masks[0] | surface.Masks[1] | surface.Masks[2]) || system.size() != 1 ||
        (DC->Clip && DC->Clip->RectsInOrder().size() != 1))
        return false;
    // Device coordinates, cut to the surface.
    const int32_t dx = DC->Target.DeviceX, dy = DC->Target.DeviceY;
    TIntRect r = system[0];
    auto cut = [&](const TIntRect& K) {
        r = {std::max(r.Left, K.Left), std::max(r.Top, K.Top), std::min(r.Right, K.Right),
             std::min(r.Bottom, K.Bottom)};
    };
    if (DC->Clip) cut(DC->Clip->RectsInOrder()[0]);
    // The surface's bounds in device coordinates: 100 pixels wide with DeviceX 20 is -20..80.
    cut({-dx, -dy, surface.Width - dx, surface.Height - dy});
    if (r.Empty()) return false;
    {
        // From here FreeSurfaceSection only marks the surface, so the pixels stay valid even if
        // the window lets it go on another thread.
        std::lock_guard<std::mutex> guard(SurfaceHolds);
        ++DC->Target.Surface->Holds;
    }
    Target.Section = DC->Target.Surface;
    // Area is in logical coordinates, while Pixels starts at its top-left corner.
    Target.Area = {r.Left - DC->OriginX, r.Top - DC->OriginY, r.Right - DC->OriginX, r.Bottom - DC->OriginY};
    Target.Pixels = surface;
    // Stride stays that of the whole surface, so rows must be stepped by Stride and not by Width *
    // 4.
    Target.Pixels.Bits = surface.Bits + int64_t(r.Top + dy) * surface.Stride + int64_t(r.Left + dx) * 4;
    Target.Pixels.Width = r.Right - r.Left, Target.Pixels.Height = r.Bottom - r.Top;
    return true;
}

void EndDirectDraw(TDirectDraw& Target) {
    // Emptying Target makes a second call do nothing, so a hold is not given back twice.
    TSectionHandle s = std::exchange(Target.Section, nullptr);
    Target = TDirectDraw{};
    if (!s) return;
    {
        std::lock_guard<std::mutex> guard(SurfaceHolds);
        // The count drops first, whatever follows. Only the last holder of a surface its window
        // has let go reaches the delete.
        if (--s->Holds > 0 || !s->Released) return;
    }
    delete s;
}

bool StretchBlit(TDCHandle Target, const TIntRect& Dst, TDCHandle Source, const TIntRect& Src, uint32_t Rop) {
    if (!Source) return false;
    TPixelSurface surface;
    int32_t dx = 0, dy = 0;
    std::optional<TRegion> unused;
    // The source's clip is ignored; only the target's limits the blit.
    if (!DrawTarget(Source, surface, dx, dy, unused)) return false;
    const TIntRect s = ToDevice(Source, Src);
    return StretchBitsToDC(Target, Dst, surface, {s.Left + dx, s.Top + dy, s.Right + dx, s.Bottom + dy}, Rop);
}

int IntersectClipRect(TDCHandle DC, const TIntRect& Rect) {
    if (!DC) return RegionError;
    // Rect is logical and is stored in device coordinates, so a later origin change does not move
    // the clip.
    TRegion c = ClipOrPlane(DC);
    c.Combine(c, TRegion(ToDevice(DC, Rect)), TRegion::rgnAnd);
    DC->Clip = std::move(c);
    return ClipKind(DC);
}

int ExcludeClipRect(TDCHandle DC, const TIntRect& Rect) {
    if (!DC) return RegionError;
    // With no clip set, this leaves the whole plane with a hole in it.
    TRegion c = ClipOrPlane(DC);
    c.Combine(c, TRegion(ToDevice(DC, Rect)), TRegion::rgnDiff);
    DC->Clip = std::move(c);
    return ClipKind(DC);
}

int CombineClipRegion(TDCHandle DC, const TRegion* Region, TRegion::TCombineMode Mode) {
    if (!DC) return RegionError;
    // Only a copy may come without a region, and it then removes the clip. Region is in device
    // coordinates for every mode.
    if (Mode == TRegion::rgnCopy) {
        if (Region) DC->Clip = *Region;
        else DC->Clip.reset();
        return ClipKind(DC);
    }
    if (!Region) return RegionError;
    TRegion c = ClipOrPlane(DC);
    c.Combine(c, *Region, Mode);
    DC->Clip = std::move(c);
    return ClipKind(DC);
}

// Box comes back in logical coordinates and stays all zero when nothing can be drawn.
int GetClipBox(TDCHandle DC, TIntRect& Box) {
    Box = {};
    if (!DC) return RegionError;
    TRegion a = DrawableArea(DC);
    if (DC->Clip) a.Combine(a, *DC->Clip, TRegion::rgnAnd);
    if (!a.Empty()) {
        const TIntRect b = a.Box();
        Box = {b.Left - DC->OriginX, b.Top - DC->OriginY, b.Right - DC->OriginX, b.Bottom - DC->OriginY};
    }
    return KindOf(a);
}

bool GetSystemRegion(TDCHandle DC, TRegion& Region) {
    if (!DC) return false;
    // A memory context or a detached window context gives an empty region and still returns true.
    Region = TRegion();
    if (DC->IsWindow && DC->Target.Surface) {
        Region = DC->Target.System;
        Region.Offset(DC->Target.ScreenOrigin.X, DC->Target.ScreenOrigin.Y);
    }
    return true;
}

bool FillSolidRect(TDCHandle DC, const TIntRect& Rect, uint32_t Color) {
    // The top byte is forced to 0xFF, so fills are opaque whatever it held in Color. The single
    // pixel is then stretched over Rect, which gives fills the same clipping as blits.
    uint32_t pixel = 0xFF000000u | (Color & 0xFFFFFF);
    TPixelSurface one;
    one.Bits = reinterpret_cast<uint8_t*>(&pixel);
    one.Width = one.Height = 1;
    one.Stride = 4;
    one.BitCount = 32;
    return StretchBitsToDC(DC, Rect, one, {0, 0, 1, 1}, SRCCOPY);
}

namespace ws {

// The context draws nothing until SetWindowDCTarget gives it a surface. The drawing code reads
// only Target.System, so whoever computes that region has to apply PaintArea.
TDCHandle NewWindowDC(TWindowHandle Window, bool Whole, const TRegion* PaintArea) {
    auto* dc = new TDeviceContext;
    dc->IsWindow = true;
    dc->Window = Window;
    dc->Whole = Whole;
    if (PaintArea) dc->PaintArea = *PaintArea;
    ++LiveObjects;
    return dc;
}

bool IsWindowDC(TDCHandle DC) { return DC && DC->IsWindow; }
TWindowHandle WindowDCWindow(TDCHandle DC) { return DC && DC->IsWindow ? DC->Window : 0; }
bool WindowDCWhole(TDCHandle DC) { return DC && DC->Whole; }
const TRegion* WindowDCPaintArea(TDCHandle DC) { return DC && DC->PaintArea ? &*DC->PaintArea : nullptr; }

void SetWindowDCTarget(TDCHandle DC, const TWindowTarget& Target) {
    if (DC && DC->IsWindow) DC->Target = Target;
}

// The context remains allocated and counted until FreeWindowDC, as its holder may still use the
// handle.
void DetachWindowDC(TDCHandle DC) {
    if (!DC || !DC->IsWindow) return;
    DC->Target = TWindowTarget{};
    DC->Window = 0;
}

void FreeWindowDC(TDCHandle DC) {
    if (!DC || !DC->IsWindow) return;
    delete DC;
    --LiveObjects;
}

TSectionHandle NewSurfaceSection(int32_t Width, int32_t Height) {
    if (Width <= 0 || Height <= 0) return nullptr;
    auto s = std::make_unique<TBitmapSection>();
    const size_t bytes = size_t(Width) * size_t(Height) * 4;
    // The trailing parentheses zero the pixels.
    s->Pixels.reset(new (std::nothrow) uint8_t[bytes]());
    if (!s->Pixels) return nullptr;
    TPixelSurface& f = s->Surface;
    f.Bits = s->Pixels.get();
    f.Width = Width, f.Height = Height, f.Stride = int64_t(Width) * 4, f.BitCount = 32;
    return s.release();
}

// Contexts aimed at this surface need another target first, as they keep only a plain pointer.
void FreeSurfaceSection(TSectionHandle Section) {
    if (!Section) return;
    {
        std::lock_guard<std::mutex> guard(SurfaceHolds);
        if (Section->Holds > 0) {
            // The last EndDirectDraw deletes it; deleting now would pull the pixels from under a
            // drawing in progress.
            Section->Released = true;
            return;
        }
    }
    delete Section;
}

}  // namespace ws

// ---- palettes

TPaletteHandle CreateLogicalPalette(const uint8_t* Entries, int Count) {
    if (!Entries || Count <= 0 || Count > 256) return nullptr;
    auto* p = new TLogicalPalette;
    // The entries are copied, so the caller's array may go afterwards.
    p->Entries.assign(Entries, Entries + 4 * Count);
    ++LiveObjects;
    return p;
}

// A context that has it selected keeps the plain pointer, so select another one first.
void DeletePalette(TPaletteHandle Palette) {
    if (!Palette) return;
    delete Palette;
    --LiveObjects;
}

int PaletteEntryCount(TPaletteHandle Palette) { return Palette ? int(Palette->Entries.size() / 4) : 0; }

int GetPaletteEntries(TPaletteHandle Palette, uint8_t* Entries, int MaxCount) {
    if (!Palette || !Entries || MaxCount <= 0) return 0;
    // Asking for 10 of 4 entries copies 4, so Entries needs room for only the smaller number, four
    // bytes each.
    const int n = std::min(MaxCount, PaletteEntryCount(Palette));
    std::memcpy(Entries, Palette->Entries.data(), size_t(n) * 4);
    return n;
}

int LiveGraphicsObjects() { return LiveObjects.load(); }
// Replaces what was left of an earlier count; 0 or less turns the failures off.
void FailNextSections(int Count) { SectionFailures = std::max(0, Count); }

}  // namespace platform
