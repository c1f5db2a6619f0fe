#pragma once
// The system's 2-D graphics objects: bitmap sections (pixel memory the system can draw into),
// device contexts (a target surface with a clip region, an origin, a stretch mode and a selected
// palette) and logical palettes; the regions they clip with are in Region.h. The headless backend
// keeps all of them in process memory; a real backend maps each call onto its system one to one.
// User-interface thread only.
#include <cstdint>
#include <vector>

#include "platform/Module.h"
#include "platform/Region.h"

namespace platform {

// The bitmap information header of device-independent bitmaps (the file format's 40 bytes).
// A negative Height describes top-down rows. Compression: 0 none, 1 8-bit run length, 2 4-bit run
// length, 3 bit fields (three 32-bit masks red, green, blue follow the header).
#pragma pack(push, 1)
struct TBitmapInfoHeader {
    uint32_t Size = 40;
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Planes = 1;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
    uint32_t SizeImage = 0;
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t ClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);

inline constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

// How the pixels of a surface are laid out: rows top-down, Stride bytes apart. Bit counts 1, 4 and
// 8 index ColorTable (entries blue, green, red, 0); 16 and 32 with Masks (red, green, blue; all
// zero = the default 5-5-5 or 8-8-8); 24 is blue, green, red.
struct TPixelSurface {
    uint8_t* Bits = nullptr;
    int32_t Width = 0, Height = 0;
    int64_t Stride = 0;
    int32_t BitCount = 0;
    const uint8_t* ColorTable = nullptr;  // not owned
    int32_t ColorCount = 0;
    uint32_t Masks[3] = {0, 0, 0};
};

// Raster operations of the blits (the published values of the common ones).
inline constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                          BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
inline constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;

struct TBitmapSection;
struct TDeviceContext;
struct TLogicalPalette;
using TSectionHandle = TBitmapSection*;
using TDCHandle = TDeviceContext*;
using TPaletteHandle = TLogicalPalette*;

// Bitmap sections. Info is followed by the three masks for bit fields and by the colour table
// (ClrUsed entries, or 2^BitCount when 0, for 8 bits or fewer). Bits receives the pixel memory,
// owned by the section. nullptr when the system refuses (bad description, out of resources).
LUMETRA_PLATFORM_API TSectionHandle CreateBitmapSection(const TBitmapInfoHeader* Info, uint8_t** Bits);
LUMETRA_PLATFORM_API void DeleteBitmapSection(TSectionHandle Section);
LUMETRA_PLATFORM_API TPixelSurface SectionSurface(TSectionHandle Section);
LUMETRA_PLATFORM_API void SetSectionColorTable(TSectionHandle Section, const uint8_t* Entries, int Count);

// Memory device contexts. A context draws into the section selected into it; with none it draws
// nothing. Selecting returns the previous section (nullptr at first).
LUMETRA_PLATFORM_API TDCHandle CreateMemoryDC();
LUMETRA_PLATFORM_API void DeleteDC(TDCHandle DC);
LUMETRA_PLATFORM_API TSectionHandle SelectSection(TDCHandle DC, TSectionHandle Section);
LUMETRA_PLATFORM_API TSectionHandle SelectedSection(TDCHandle DC);
// Clip region in device pixels (before the origin); an empty optional region = no clipping.
LUMETRA_PLATFORM_API void SelectClipRegion(TDCHandle DC, const TRegion* Region);
LUMETRA_PLATFORM_API bool GetClipRegion(TDCHandle DC, TRegion& Region);  // false when there is none
// Logical coordinate (0, 0) lands on device pixel Origin.
LUMETRA_PLATFORM_API void SetDCOrigin(TDCHandle DC, int32_t X, int32_t Y);
LUMETRA_PLATFORM_API void GetDCOrigin(TDCHandle DC, int32_t& X, int32_t& Y);
LUMETRA_PLATFORM_API int SetStretchMode(TDCHandle DC, int Mode);  // returns the previous mode
LUMETRA_PLATFORM_API int GetStretchMode(TDCHandle DC);
LUMETRA_PLATFORM_API TPaletteHandle SelectPalette(TDCHandle DC, TPaletteHandle Palette);  // returns the previous one
LUMETRA_PLATFORM_API int RealizePalette(TDCHandle DC);  // entries mapped; 0 without a palette
LUMETRA_PLATFORM_API void FlushDrawing();               // completes pending system drawing

// Blits. Rectangles may differ in size (stretching follows the stretch mode; the headless backend
// always takes the nearest source pixel). Source rectangles are in top-down rows. Pixels are
// converted between formats through their colours; onto 8 bits or fewer the nearest entry of the
// target's colour table is taken. False when nothing could be drawn.
LUMETRA_PLATFORM_API bool StretchBlit(TDCHandle Target, const TIntRect& Dst, TDCHandle Source, const TIntRect& Src,
                                      uint32_t Rop);
LUMETRA_PLATFORM_API bool StretchBitsToDC(TDCHandle Target, const TIntRect& Dst, const TPixelSurface& Source,
                                          const TIntRect& Src, uint32_t Rop);
// Straight surface-to-surface form of the same conversion (no context, no clip).
LUMETRA_PLATFORM_API void ConvertSurface(const TPixelSurface& Target, const TIntRect& Dst, const TPixelSurface& Source,
                                         const TIntRect& Src);
// Raw pixel values (indices, packed words) copied between surfaces of equal bit count.
LUMETRA_PLATFORM_API void CopySurfaceRaw(const TPixelSurface& Target, int32_t X, int32_t Y, const TPixelSurface& Source,
                                         const TIntRect& Src);
LUMETRA_PLATFORM_API uint32_t SurfacePixelColor(const TPixelSurface& S, int32_t X, int32_t Y);  // 0x00RRGGBB

// Logical palettes: Count entries of blue, green, red, flags.
LUMETRA_PLATFORM_API TPaletteHandle CreateLogicalPalette(const uint8_t* Entries, int Count);
LUMETRA_PLATFORM_API void DeletePalette(TPaletteHandle Palette);
LUMETRA_PLATFORM_API int PaletteEntryCount(TPaletteHandle Palette);
LUMETRA_PLATFORM_API int GetPaletteEntries(TPaletteHandle Palette, uint8_t* Entries, int MaxCount);  // entries copied

}  // namespace platform
