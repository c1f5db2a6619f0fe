#pragma once
// The calling interface of the font-cache library ("QuickFontCache.dll", QuickFontCache_x64.so here):
// the records exchanged with it, the font object's slots and the entry points resolved by name.
// The library and the kit's fonts unit both include this; it depends on nothing but <cstdint>.
//
// Threads: a font object is used by one thread at a time (the user-interface thread); the entry
// points may be called from any thread.
#include <cstddef>
#include <cstdint>

namespace fontcache {

// ---- enumerations of the description record -------------------------------------------------

// Post-processing of the rasterised coverage (see FontCache_Filters.cpp for each definition).
enum TQFFilter : uint16_t {
    QFF_None,
    QFF_Default,
    QFF_Sharper,
    QFF_Smoother,
    QFF_Greyscale,
    QFF_Blur,
    QFF_LightShadow,
    QFF_StrongShadow,
    QFF_Glow,
    QFF_OutGlow
};
// Outline hinting: None = unhinted, Default = FreeType's light auto-hint for small sizes and none
// above, Light = light auto-hint, Internal = the font's own bytecode hints, LCD = light auto-hint
// with horizontal positions kept at sub-pixel precision.
enum TQFHinting : uint16_t { QFH_None, QFH_Default, QFH_Light, QFH_Internal, QFH_LCD };

// ---- the description record (packed, 36 bytes) -------------------------------------------------

#pragma pack(push, 1)
struct TQFDescription {
    int32_t Reserved = 0;            // always 0
    float Height = 16;               // character height in pixels, 1..1000 (clamped)
    float Aspect = 1;                // horizontal stretch, 1 = natural width
    float Weight = 0;                // emboldening; > 0 bolder, < 0 lighter: strokes grow by Weight * Height / 10 px
    float WeightAspect = 0;          // how much emboldening also widens the advance, >= 0
    float Italic = 0;                // slant: horizontal shift per unit of height above the baseline
    float Sharpness = 1;             // edge contrast of the coverage, 1 = normal
    uint16_t Filter = QFF_Default;   // TQFFilter
    uint16_t Hinting = QFH_Default;  // TQFHinting
    int32_t CacheOptions = 0;        // cofGlyphFont, cofPrivateArea
};
#pragma pack(pop)
static_assert(sizeof(TQFDescription) == 36);
static_assert(offsetof(TQFDescription, Height) == 4);
static_assert(offsetof(TQFDescription, Aspect) == 8);
static_assert(offsetof(TQFDescription, Weight) == 12);
static_assert(offsetof(TQFDescription, WeightAspect) == 16);
static_assert(offsetof(TQFDescription, Italic) == 20);
static_assert(offsetof(TQFDescription, Sharpness) == 24);
static_assert(offsetof(TQFDescription, Filter) == 28);
static_assert(offsetof(TQFDescription, Hinting) == 30);
static_assert(offsetof(TQFDescription, CacheOptions) == 32);

// CacheOptions bits. A glyph font is drawn as symbols: no ellipsis, no accelerator marks, and a
// code missing from the Unicode map is looked up again in the font's symbol map (U+F000 + code).
inline constexpr int32_t cofGlyphFont = 0x20;
// Codes below U+0100 that are missing are retried at U+F000 + code (fonts whose glyphs sit in the
// private-use area).
inline constexpr int32_t cofPrivateArea = 0x100;

// ---- the render record (packed, 100 bytes) -----------------------------------------------------

#pragma pack(push, 1)
struct TQFRenderRecord {
    int32_t Mode = 0;         // 0 when drawing
    uint8_t* Bits = nullptr;  // first pixel of the clip rectangle, 32-bit premultiplied BGRA
    int32_t Pitch = 0;        // row pitch in bytes (negative for bottom-up memory)
    int32_t ClipWidth = 0, ClipHeight = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;  // text rectangle, relative to the clip
    const char16_t* Text = nullptr;                   // zero-terminated UTF-16
    uint32_t Color = 0;                               // 0xAARRGGBB; the alpha byte is ignored (Opacity rules)
    int32_t Opacity = 0;                              // 0..256 opaque; above 256 also thickens thin edges
    uint32_t Flags = 0;                               // qtf... below
    double XSpacing = 0, YSpacing = 1, MaxXSpacing = 8;
};
#pragma pack(pop)
static_assert(sizeof(TQFRenderRecord) == 100);
static_assert(offsetof(TQFRenderRecord, Bits) == 4);
static_assert(offsetof(TQFRenderRecord, Pitch) == 12);
static_assert(offsetof(TQFRenderRecord, ClipWidth) == 16);
static_assert(offsetof(TQFRenderRecord, ClipHeight) == 20);
static_assert(offsetof(TQFRenderRecord, Left) == 24);
static_assert(offsetof(TQFRenderRecord, Top) == 32);
static_assert(offsetof(TQFRenderRecord, Right) == 40);
static_assert(offsetof(TQFRenderRecord, Bottom) == 48);
static_assert(offsetof(TQFRenderRecord, Text) == 56);
static_assert(offsetof(TQFRenderRecord, Color) == 64);
static_assert(offsetof(TQFRenderRecord, Opacity) == 68);
static_assert(offsetof(TQFRenderRecord, Flags) == 72);
static_assert(offsetof(TQFRenderRecord, XSpacing) == 76);
static_assert(offsetof(TQFRenderRecord, YSpacing) == 84);
static_assert(offsetof(TQFRenderRecord, MaxXSpacing) == 92);

// Layout flags. Horizontal placement is bits 0-1 (0 left, 1 right, 2 or 3 centre); vertical
// placement is bits 3-5 as one value (the masks below).
inline constexpr uint32_t qtfRight = 0x1;
inline constexpr uint32_t qtfHCenter = 0x2;
inline constexpr uint32_t qtfHorzMask = 0x3;
inline constexpr uint32_t qtfVertMask = 0x38;
inline constexpr uint32_t qtfVCenterLine = 0x08;   // centre the line box (ascent + descent)
inline constexpr uint32_t qtfBottom = 0x10;        // the last line's box ends at the bottom
inline constexpr uint32_t qtfVCenter = 0x18;       // centre the line box
inline constexpr uint32_t qtfVCenterUpper = 0x20;  // centre the capital height
inline constexpr uint32_t qtfVCenterGlyph = 0x28;  // centre the inked box of the text itself
inline constexpr uint32_t qtfEndEllipsis = 0x40;
inline constexpr uint32_t qtfStartEllipsis = 0x80;  // with qtfEndEllipsis: the ellipsis goes first
inline constexpr uint32_t qtfMiddleEllipsis = 0x100;
inline constexpr uint32_t qtfWordWrap = 0x800;
inline constexpr uint32_t qtfFillWidth = 0x2000;   // stretch the gaps (at most MaxXSpacing each)
inline constexpr uint32_t qtfLiteralAmp = 0x8000;  // "&" is a character, not an accelerator mark
inline constexpr uint32_t qtfClipToRect = 0x40000;
inline constexpr uint32_t qtfMeasureOnly = 0x80000;
inline constexpr uint32_t qtfReportRect = 0x100000;
inline constexpr uint32_t qtfReportRectClipTop = 0x200000;
inline constexpr uint32_t qtfReportMask = 0x300000;
// With a reporting bit: the rectangle reported is the box of every pixel that drawing may touch
// (glyph images with their effects, accelerator underlines), in whole pixels and not clipped;
// empty (right = left, bottom = top) when the text inks nothing.
inline constexpr uint32_t qtfReportInk = 0x400000;
inline constexpr uint32_t qtfKeepInside = 0x2000000;  // overflowing text starts at the left edge

// ---- the metrics record (28 bytes) ------------------------------------------------------------

struct TQFMetrics {
    float Ascent = 0;        // pixels above the baseline
    float Descent = 0;       // pixels below the baseline, positive
    float Height = 0;        // the described character height
    float LineHeight = 0;    // distance between baselines at YSpacing 1
    float CapHeight = 0;     // height of a capital "H"
    float XHeight = 0;       // height of a lower-case "x"
    float AverageWidth = 0;  // mean advance of "0".."9", "a".."z"
};
static_assert(sizeof(TQFMetrics) == 28);
static_assert(offsetof(TQFMetrics, LineHeight) == 12);

// ---- the font object ----------------------------------------------------------------------------

// A rasterising font of one file and one description, with its glyph cache. Made by
// FontCache_AcquireFont with one reference; freed by the last Release. The slot order is binary
// interface: nothing may be inserted before GetMetrics (and no virtual destructor, which would
// take slots).
class TCacheFont {
public:
    virtual void Release() = 0;                        // slot 0
    virtual int32_t AddRef() = 0;                      // slot 1: the new reference count
    virtual int32_t IsLoaded() = 0;                    // slot 2: 1 when the file was opened
    virtual void Render(TQFRenderRecord* Record) = 0;  // slot 3
    virtual void GetMetrics(TQFMetrics* Metrics) = 0;  // slot 4

protected:
    ~TCacheFont() = default;
};

// What FontCache_GetStats reports, for the whole library.
struct TQFStats {
    int32_t Size = sizeof(TQFStats);  // set by the caller; fields beyond it are not written
    int32_t Fonts = 0;                // live font objects
    int32_t Faces = 0;                // opened font files (shared by font objects)
    int32_t Glyphs = 0;               // glyph images cached
    int64_t CacheBytes = 0;           // bytes held by cached glyph images
    int64_t Hits = 0, Misses = 0;     // glyph lookups since the library was loaded
};

}  // namespace fontcache

// ---- entry points, resolved by name -------------------------------------------------------------

#if defined(__GNUC__)
#define FONTCACHE_API __attribute__((visibility("default")))
#else
#define FONTCACHE_API
#endif
extern "C" {
// Never returns null: a file that cannot be opened (or null arguments) gives a font that measures
// with a fallback metric and draws nothing.
FONTCACHE_API fontcache::TCacheFont* FontCache_AcquireFont(const char* FileName,
                                                           const fontcache::TQFDescription* Description);
// Drops every cached glyph image and every opened file that no font object uses.
FONTCACHE_API void FontCache_CleanUp();
// Fills Stats up to Stats->Size bytes; 0 when Stats is null.
FONTCACHE_API int32_t FontCache_GetStats(fontcache::TQFStats* Stats);
}

// Entry-point types for the binding, including the two entries of the animation-timer part of the
// library (their objects are declared with that part).
using TFontCache_AcquireFont = fontcache::TCacheFont* (*)(const char*, const fontcache::TQFDescription*);
using TFontCache_CleanUp = void (*)();
using TFontCache_GetStats = int32_t (*)(fontcache::TQFStats*);
using TAcquireSharedThreadBank = void* (*)();
using TAcquireSharedAnimTimer = void* (*)();
