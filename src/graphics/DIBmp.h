#pragma once
// The system's pixel store. TDIB owns (shares, copy on write) one device-independent image with
// direct row access, a clip rectangle and movable drawing origin, a blend mode with its pixel
// routines, and the hand-offs to the font layer and the vector renderer; TDIBmp adds a strip of
// frames and a draw mode; TDIBmpList holds one strip. Also the temporary bitmap pool and the
// palette manager. A bitmap is used by one thread at a time; the pool, the palette manager and the
// shared empty image belong to the user-interface thread.
//
// Sections: errors; shared image; TDIB; TDIBmp and TDIBmpList; pool; palette manager; text and
// renderer hooks; unit start.
// Code: DIBmp_Image.cpp (images, life cycle, conversion, palettes, pool), DIBmp_Draw.cpp (pixel
// routines, FillRect, CopyRect, Draw, DrawText), DIBmp_Frames.cpp (TDIBmp, TDIBmpList), DIBFiles.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/GraphUtils.h"
#include "platform/Graphics.h"
#include "platform/vcl/Graphics.h"

namespace uikit {
class TQuickFont;
}

namespace graphics {

// ---- errors -------------------------------------------------------------------------------------

using vcl::EInvalidGraphic;
// A system bitmap (or its memory) could not be made.
class EOutOfResources : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline constexpr const char* SCannotBeMade = "%s cannot be made";  // with "DIB" for %s
inline constexpr const char* SInvalidDIB = "DIB is invalid";
[[noreturn]] void RaiseCannotBeMade();  // EOutOfResources "DIB cannot be made"
[[noreturn]] void RaiseInvalidDIB();    // EInvalidGraphic "DIB is invalid"

// ---- shared image -------------------------------------------------------------------------------

// Bit counts and shifts of the red, green and blue channels (48 bytes).
struct TChannelFormat {
    int32_t RedBits = 8, RedShift = 16;
    int32_t GreenBits = 8, GreenShift = 8;
    int32_t BlueBits = 8, BlueShift = 0;
    uint32_t RedMask = 0xFF0000, GreenMask = 0x00FF00, BlueMask = 0x0000FF;
    int32_t Reserved[3] = {0, 0, 0};
    bool operator==(const TChannelFormat&) const = default;
};
static_assert(sizeof(TChannelFormat) == 48);
TChannelFormat DefaultChannelFormat(int BitCount);  // 8-8-8; 5-5-5 for 16 bits
TChannelFormat ChannelFormatOfMasks(uint32_t Red, uint32_t Green, uint32_t Blue);

// Pixel memory and its description, shared between TDIB objects copied from one another until one
// writes. Reference-counted: owned jointly by the bitmaps that hold it (Reference / Release).
// User-interface thread (the count is not atomic).
class TDIBSharedImage {
public:
    // Makes an image: W x H >= 1 x 1, BitCount 1, 4, 8, 16, 24 or 32, Format (its masks when 16 or
    // 32 bits with bit fields), ColorTable of 256 entries (nullptr: zeros). MemoryOnly puts the
    // pixels in process memory, else in a system section with a memory device context. Raises
    // EOutOfResources when the memory or section cannot be made. Pixel contents undefined.
    static TDIBSharedImage* Make(int32_t W, int32_t H, int32_t BitCount, const TChannelFormat& Format,
                                 const uint8_t* ColorTable, bool MemoryOnly);
    // Wraps caller-owned pixels (top-down rows Stride bytes apart); memory only.
    static TDIBSharedImage* Wrap(uint8_t* Bits, int32_t W, int32_t H, int64_t Stride, int32_t BitCount);
    static TDIBSharedImage* Empty();  // the process-wide empty image, with one reference added

    void Reference() { ++RefCount; }
    void Release();  // frees at zero (never the empty image)
    int32_t References() const { return RefCount; }
    bool IsEmpty() const { return Width == 0 || Height == 0; }
    platform::TPixelSurface Surface() const;
    // The logical palette of the colour table (8 bits or fewer), from the palette manager.
    platform::TPaletteHandle PaletteHandle();
    void SetColorTable(const uint8_t* Entries, int Count);  // drops the palette; re-asked lazily

    int32_t BitCount = 0;
    std::unique_ptr<uint8_t[]> Header;  // info header (+ masks) + colour table; owned
    int32_t HeaderSize = 0;
    uint8_t ColorTable[256 * 4] = {};                                      // blue, green, red, 0
    platform::TDCHandle MemoryDC = nullptr;                                // owned; sections only
    platform::TSectionHandle Section = nullptr, PreviousBitmap = nullptr;  // Section owned
    platform::TPaletteHandle Palette = nullptr;                            // referenced through the palette manager
    int32_t ColorCount = 0;
    uint8_t* PixelBuffer = nullptr;  // into HeapPixels, the section or caller memory
    TChannelFormat ChannelFormat;
    int64_t ImageSize = 0;
    int64_t Stride = 0;
    int32_t Width = 0, Height = 0;
    bool Compressed = false;
    bool MemoryOnly = true;
    bool ExternalBits = false;  // PixelBuffer belongs to the caller

    ~TDIBSharedImage();

private:
    TDIBSharedImage() = default;
    int32_t RefCount = 1;
    std::unique_ptr<uint8_t[]> HeapPixels;  // memory-only pixels; owned
};

// ---- the bitmap ---------------------------------------------------------------------------------

class TDIB;
using TGetPixelProc = uint32_t (*)(TDIB* Context, int32_t X, int32_t Y);
using TSetPixelProc = void (*)(TDIB* Context, int32_t X, int32_t Y, uint32_t Color);
using TBlendPixelProc = void (*)(TDIB* Context, int32_t X, int32_t Y, uint32_t Color, int32_t Alpha);

// Blend modes of the pixel routines, FillRect and the row writers.
inline constexpr uint8_t bmBlend = 0, bmAdd = 1, bmSubtract = 2, bmSingleChannel = 3;
// Text flags the bitmap itself looks at; the rest are the font layer's.
inline constexpr uint32_t dtClipToRect = 0x40000, dtMeasureOnly = 0x80000, dtReportRect = 0x100000,
                          dtReportRectClipTop = 0x200000, dtMeasureMask = 0x300000;

// The pixel store (see the unit header). Owned by whoever made it; a bitmap from the temporary
// pool belongs to the pool. One thread at a time.
class TDIB : public vcl::TGraphic {
public:
    TDIB();                                                                         // Create: empty
    TDIB(int32_t Width, int32_t Height, int32_t BitCount, bool MemoryOnly = true);  // CreateSize
    TDIB(const TDIB& Source, bool CopyPixels);                                      // CreateCopy
    // Wraps caller-owned pixels; the caller keeps them alive while this bitmap uses them.
    TDIB(uint8_t* ExternalPixels, int32_t Width, int32_t Height, int64_t Stride, int32_t BitCount);
    ~TDIB() override;
    // Virtual constructors: a new bitmap of this bitmap's class.
    virtual std::unique_ptr<TDIB> CreateSize(int32_t Width, int32_t Height, int32_t BitCount, bool MemoryOnly) const;
    virtual std::unique_ptr<TDIB> CreateCopy(bool CopyPixels) const;

    // Fields in declaration order (read them, change them only through the operations).
    TDIBSharedImage* SharedImage = nullptr;  // one reference held
    uint8_t* Bits = nullptr;                 // pixel at the drawing origin
    void* Renderer = nullptr;                // attached vector renderer, released at destruction
    std::unique_ptr<vcl::TCanvas> Canvas;    // bound to the image's device context; owned
    int32_t OriginX = 0, OriginY = 0;
    int32_t BitCount = 0;
    int32_t BytesPerPixel = 0;
    int64_t Stride = 0;
    int32_t Width = 0, Height = 0;
    const TChannelFormat* ChannelFormatPtr = nullptr;
    TChannelFormat ChannelFormat;
    int32_t Resolution = 96;
    uint8_t BlendMode = bmBlend;
    int32_t ChannelIndex = 0;
    bool PremultiplyOnLoad = true;
    uint8_t DitherX = 0, DitherY = 0;
    TRect ClipRect;
    uint8_t* HeaderPtr = nullptr;
    uint8_t* ColorTablePtr = nullptr;
    bool HasExternalBits = false;
    uint8_t* ExternalBits = nullptr;  // not owned
    TGetPixelProc GetPixelProc = nullptr;
    TDIB* GetPixelContext = nullptr;
    TSetPixelProc SetPixelProc = nullptr;
    TDIB* SetPixelContext = nullptr;
    TBlendPixelProc BlendPixelProc = nullptr;
    TDIB* BlendPixelContext = nullptr;

    // Graphic base operations.
    void Assign(const vcl::TPersistent* Source) override;
    void Draw(vcl::TCanvas& ACanvas, const platform::TIntRect& R) override;
    bool Empty() const override { return Width == 0 || Height == 0; }
    int32_t GetWidth() const override { return Width; }
    int32_t GetHeight() const override { return Height; }
    void SetWidth(int32_t Value) override;
    void SetHeight(int32_t Value) override;
    platform::TPaletteHandle Palette() override;
    void SetPalette(platform::TPaletteHandle Value) override;  // takes the entries of Value
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) override;
    // The streamed "DIB" property: a bitmap file image.
    void ReadData(const uint8_t* Data, size_t Size);
    std::vector<uint8_t> WriteData() const;

    // Life cycle and size.
    void SetSize(int32_t NewWidth, int32_t NewHeight, int32_t NewBitCount);
    void Resize(int32_t NewWidth, int32_t NewHeight);
    void SetBitCount(int32_t NewBitCount);
    void Clear();
    void SetColorTable(const uint8_t* Entries, int Count);  // blue, green, red, 0 each

    // Access.
    uint8_t* BitsPtr();
    uint8_t* ScanLine(int32_t Y);
    uint8_t* PixelPtr(int32_t X, int32_t Y) const { return Bits + Y * Stride + int64_t(X) * BytesPerPixel; }
    void MakeUnique(bool MemoryOnly);
    void ToSection() { MakeUnique(false); }
    void ToMemory() { MakeUnique(true); }
    bool IsSection() const { return SharedImage && !SharedImage->MemoryOnly; }
    vcl::TCanvas& CanvasOf();
    void* RendererOf();

    // Clipping and origin (drawing coordinates).
    void SetClipRect(const TRect& R, int Flags = 0);
    bool IntersectClipRect(const TRect& R, const TRect& Base, int Flags = 0);
    void ResetClipRect();
    bool ClipToRect(TRect& R) const;
    bool ClipOverlaps(const TRect& R) const;
    void MoveOrigin(int32_t DX, int32_t DY, int Flags = 0);
    void SetDitherOrigin(int32_t X, int32_t Y) { DitherX = uint8_t(X), DitherY = uint8_t(Y); }
    void ClearDitherOrigin() { DitherX = DitherY = 0; }

    // Pixels (drawing coordinates, no clip test: callers clip).
    void SetBlendMode(uint8_t Mode);
    void SetChannelIndex(int32_t Index);
    uint32_t GetPixel(int32_t X, int32_t Y) { return GetPixelProc(GetPixelContext, X, Y); }
    void SetPixel(int32_t X, int32_t Y, uint32_t Color) { SetPixelProc(SetPixelContext, X, Y, Color); }
    void BlendPixel(int32_t X, int32_t Y, uint32_t Color, int32_t Alpha) {
        BlendPixelProc(BlendPixelContext, X, Y, Color, Alpha);
    }

    // Drawing.
    void FillRect(TRect R, uint32_t Color, int32_t Alpha = 256);
    // Text through the font layer; R becomes the measured rectangle when Flags asks for it.
    void DrawText(uikit::TQuickFont* Font, std::u16string_view Text, TRect& R, uint32_t Flags, uint32_t Color,
                  int32_t Alpha);
    void CopyRect(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect) const;

    // ---- drawing primitives (drawing coordinates, clipped to ClipRect, BlendMode applies) ----
    // Lines and spans (DIBmp_Lines.cpp).
    void DrawLine(float X1, float Y1, float X2, float Y2, int32_t Style, uint32_t Color);
    void ThinLineFx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);   // 1/4096 pixel
    void ThickLineFx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);  // 1/4096 pixel
    void EdgeColumn(int32_t X, float Y1, float Y2, int32_t Bottom, uint32_t Color, int32_t Curve, int32_t Alpha);
    // One column of EdgeColumns.
    struct TEdgeSpan {
        int32_t X;
        float Y1, Y2;
    };
    // EdgeColumn for each span in turn, with the same pixels. With the bitmap's own mode-0 routine
    // and X rising from span to span, the opaque parts below the fades go down the rows in strips
    // (the spectrum's filled area costs about a fill); otherwise each column is drawn alone.
    void EdgeColumns(const TEdgeSpan* Spans, int32_t Count, int32_t Bottom, uint32_t Color, int32_t Curve,
                     int32_t Alpha);
    void PutPixel(int32_t X, int32_t Y, uint32_t Color);
    // Fills and frames (DIBmp_Fills.cpp; the rounded ones in DIBmp_Shapes.cpp).
    void GradientFill(TRect R, uint32_t TopColor, uint32_t BottomColor, int32_t Alpha, int32_t Flags);
    void RoundFillRect(TRect R, int32_t Radius, uint32_t Color, int32_t Alpha, bool TopLeft, bool TopRight,
                       bool BottomLeft, bool BottomRight);
    void RoundFrameRect(TRect R, int32_t Radius, int32_t Width, uint32_t Color, int32_t Alpha, bool TopLeft,
                        bool TopRight, bool BottomLeft, bool BottomRight);
    void BevelFrame(TRect R, int32_t Radius, int32_t Thickness, uint32_t TopColor, uint32_t BottomColor, int32_t Alpha);
    void RoundGradientRect(TRect R, int32_t Radius, uint32_t TopColor, uint32_t BottomColor, int32_t Alpha,
                           bool TopLeft, bool TopRight, bool BottomLeft, bool BottomRight);
    void FrameRect(TRect R, uint32_t Color, int32_t Alpha, int32_t Width);
    void FillFramedRect(TRect R, uint32_t FrameColor, uint32_t FillColor, int32_t Alpha, int32_t Width);
    void BevelRect(TRect R, uint32_t LightColor, uint32_t DarkColor, int32_t Alpha);
    void FillRectFrac(TRect R, uint32_t Color, int32_t Alpha);  // R in 1/4096 pixel
    void PatternFill(TRect R, uint32_t Color1, uint32_t Color2, uint32_t Color3, int32_t Kind);
    // Round shapes (DIBmp_Shapes.cpp).
    void Disc(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity);
    void Glow(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Intensity, float Falloff);
    void EllipseGlow(float CX, float CY, float Radius, float Ratio, uint32_t Color, float Intensity, float Falloff);
    void RadialFade(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity, bool Squared);
    void AngularRing(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity, int32_t Flags,
                     int32_t Count, float StartAngle);
    void WideLine(float X1, float Y1, float X2, float Y2, float Width, uint32_t Color, int32_t Shortening);
    // Blits (DIBmp_Blits.cpp); CopyRect above.
    void BlendCopy(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect, int32_t Alpha) const;
    void AlphaDraw(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect, int32_t Alpha) const;
    void DrawFrame(const class TDIBmp& Strip, int32_t Frame, int32_t X, int32_t Y, int32_t Alpha = 256);
    // Whole-area operations (DIBmp_Area.cpp).
    void DimRect(TRect R, float Factor);
    void BoxBlur(TRect R, int32_t MaskWidth, int32_t MaskHeight, int32_t AnchorX, int32_t AnchorY);
    void Premultiply(TRect R);
    void Unpremultiply(TRect R);
    void MakeOpaque(TRect R);
    // Operations that drive the attached vector renderer (DIBmp_Renderer.cpp).
    void ScaleAround(double X, double Y, double SX, double SY, double DX, double DY);
    void RotateAround(double X, double Y, double Angle, double DX, double DY);
    // Gradient span for the renderer's next filled or stroked path: 256 entries from Color1 to Color2
    // (pixel values, alpha bytes counting) at Opacity; Split 1..254 goes through SplitColor at that
    // entry; Falloff > 0 fades the alpha to 0 at the end like Glow. Linear: entry 0 at (X1, Y1), 255
    // at (X2, Y2); radial: from the centre out to Radius.
    void LinearGradientSpan(double X1, double Y1, double X2, double Y2, uint32_t Color1, uint32_t Color2,
                            int32_t Opacity = 256, int32_t Split = 0, uint32_t SplitColor = 0, float Falloff = 0);
    void RadialGradientSpan(double CX, double CY, double Radius, uint32_t Color1, uint32_t Color2,
                            int32_t Opacity = 256, int32_t Split = 0, uint32_t SplitColor = 0, float Falloff = 0);

    // Replaces the image (one reference taken over) and recomputes every copied field.
    void SetImage(TDIBSharedImage* Image);
    // A file reader's result: the new image, its resolution, and the change signalled.
    void TakeLoadedImage(TDIBSharedImage* Image, int32_t NewResolution);

protected:
    void Changed() override;

private:
    void InitFields();
    void CanvasChanging(vcl::TObject* Sender);
    void AttachRenderer();
};

// ---- frames -------------------------------------------------------------------------------------

enum class TDIBmpDrawMode : uint8_t { dmNormal, dmTransparent, dmBlend, dmAlphaBlend };
using enum TDIBmpDrawMode;

// A bitmap holding a strip of equal frames side by side, with the mode its frames are drawn in.
// Owned by its maker (a TDIBmpList owns its Glyph). One thread at a time.
class TDIBmp : public TDIB {
public:
    using TDIB::TDIB;
    std::unique_ptr<TDIB> CreateSize(int32_t Width, int32_t Height, int32_t BitCount, bool MemoryOnly) const override;
    std::unique_ptr<TDIB> CreateCopy(bool CopyPixels) const override;
    void Assign(const vcl::TPersistent* Source) override;

    int32_t FrameCount() const { return FFrameCount; }
    void SetFrameCount(int32_t Value);
    TDIBmpDrawMode DrawMode() const { return FDrawMode; }
    void SetDrawMode(TDIBmpDrawMode Value);
    int32_t FrameWidth() const;
    int32_t FrameLeft(int32_t Index) const;
    // Resamples the picture for a new resolution: flag 1 nearest neighbour, flag 2 no linear
    // downscaling, bits 16 and 17 choose the cubic filter.
    void SetResolution(int32_t PPI, int Flags = 0);

private:
    int32_t FFrameCount = 1;
    TDIBmpDrawMode FDrawMode = dmNormal;
};

// Component holding one glyph strip; DefaultWidth and DefaultHeight follow the glyph's frame size.
// Owned by its owner component or maker; user-interface thread.
class TDIBmpList : public vcl::TComponent {
public:
    explicit TDIBmpList(vcl::TComponent* AOwner = nullptr);
    ~TDIBmpList() override;
    TDIBmp& Glyph() { return *FGlyph; }
    void SetGlyph(const TDIB* Value);  // copies Value into the glyph
    int32_t DefaultWidth = 0;
    int32_t DefaultHeight = 0;

private:
    void GlyphChanged(vcl::TObject* Sender);
    std::unique_ptr<TDIBmp> FGlyph;  // owned
};

// ---- temporary bitmap pool ----------------------------------------------------------------------

inline constexpr int32_t TempBitmapFreeMarker = 2147483647;  // ClipRect.Left of a free entry
// A 32-bit bitmap of at least W x H (contents undefined) with ClipRect (0, 0, W, H) and origin
// (0, 0). Belongs to the pool: give it back with ReleaseTempBitmap, never free it.
TDIB* AcquireTempBitmap(int32_t W, int32_t H, bool MemoryOnly);
void ReleaseTempBitmap(TDIB* Bitmap);
void EmptyTempBitmaps();
int32_t TempBitmapCount();

// ---- palette manager ----------------------------------------------------------------------------

// One logical palette per distinct colour table, shared by reference count.
struct TPaletteItem {
    uint8_t Table[256 * 4] = {};
    int32_t Count = 0;
    platform::TPaletteHandle Handle = nullptr;  // owned
    int32_t RefCount = 0;
    int64_t Key = 0;
};

// Process-wide, created on first use; user-interface thread.
class TPaletteManager {
public:
    static TPaletteManager& Instance();
    platform::TPaletteHandle Acquire(const uint8_t* Table, int32_t Count);  // adds a reference
    void Release(platform::TPaletteHandle& Handle);                         // clears Handle
    int32_t ItemCount() const { return int32_t(Items.size()); }
    ~TPaletteManager();

private:
    std::vector<std::unique_ptr<TPaletteItem>> Items;
};

// ---- text and renderer hooks --------------------------------------------------------------------

// The render record handed to a font object (packed, 100 bytes).
#pragma pack(push, 1)
struct TTextRenderRecord {
    int32_t Mode = 0;         // 0 when drawing
    uint8_t* Bits = nullptr;  // first pixel of the clip rectangle
    int32_t Pitch = 0;
    int32_t ClipWidth = 0, ClipHeight = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;  // x from the clip's left, y from clip top - YOffset
    const char16_t* Text = nullptr;                   // zero-terminated
    uint32_t Color = 0;                               // 0xAARRGGBB
    int32_t Opacity = 0;
    uint32_t Flags = 0;
    double XSpacing = 0, YSpacing = 1, MaxXSpacing = 8;
};
#pragma pack(pop)
static_assert(sizeof(TTextRenderRecord) == 100);

// What DrawText needs of the font layer: the font's vertical offset and spacings, and the call
// that renders (or measures) a record. Installed by the fonts unit; without it drawing leaves the
// bitmap untouched and measuring gives back the rectangle it was given.
struct TTextHooks {
    void (*Describe)(uikit::TQuickFont* Font, double& YOffset, double& XSpacing, double& YSpacing,
                     double& MaxXSpacing) = nullptr;
    void (*Render)(uikit::TQuickFont* Font, TTextRenderRecord& Record) = nullptr;
};
void SetTextHooks(const TTextHooks& Hooks);

// True when BlendPixel is the bitmap's own mode-0 routine rather than a caller's, so a bulk path
// may write the bytes that routine would.
bool PlainBlendPixels(const TDIB& D);

// What the bitmap needs of the vector renderer; installed by the renderer unit.
struct TRendererHooks {
    void* (*Create)() = nullptr;  // nullptr when the factory is missing
    void (*Release)(void* Renderer) = nullptr;
    void (*SetResolutionFactor)(void* Renderer, double Factor) = nullptr;
    void (*Attach)(void* Renderer, uint8_t* Bits, int32_t Width, int32_t Height, int64_t Stride) = nullptr;
    void (*SetClipBox)(void* Renderer, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = nullptr;
    void (*SetTranslation)(void* Renderer, double X, double Y) = nullptr;
    double (*TruePPI)() = nullptr;  // of the main display metrics; nullptr: 96
};
void SetRendererHooks(const TRendererHooks& Hooks);

// ---- unit start ---------------------------------------------------------------------------------

extern double CircleKappa;        // 1 - (sqrt 2 - 1) x 4/3
extern double InvSinQuarterPi;    // 1 / sin(pi / 4)
extern float GammaTable[257];     // 255 x (i / 255)^1.4
extern float InvGammaTable[257];  // 255 x (i / 255)^(1 / 1.4)
// Edge curve k, entry j: Round(256 x (j / 256)^p), p = 1, 5/6, 2/3, 1/2 (the fades of EdgeColumn).
extern int32_t EdgeCurves[4][257];
void InitEdgeCurves();
void InitDIBmp();
void FinalizeDIBmp();  // empties the pool

}  // namespace graphics
