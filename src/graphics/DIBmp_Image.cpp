// Images and the bitmap's life cycle: making and sharing images, size and bit-count changes,
// copy on write, canvas and renderer binding, clip and origin, the palette manager, the
// temporary bitmap pool and the unit's start-up tables.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

// Shared by every bitmap. Each call tests its own pointer first, so a partly filled set works;
// without Create, RendererOf returns null and bitmaps go without a renderer.
TRendererHooks RendererHooks;
std::vector<std::unique_ptr<TDIB>>* Pool = nullptr;  // owned; made on first use

bool IsValidBitCount(int32_t B) { return B == 1 || B == 4 || B == 8 || B == 16 || B == 24 || B == 32; }

// Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, 12 bytes. The 64-bit width keeps the product from overflowing before Make checks the
// size.
int64_t StrideOf(int64_t W, int32_t BitCount) { return ((W * BitCount + 31) / 32) * 4; }

// The uniform colour table of a depth of 8 bits or fewer: index bits split between red, green and
// blue (blue gets the fewest), each channel's levels spread over 0..255; 1 bit is black and white.
void UniformColorTable(int32_t BitCount, uint8_t* Table) {
    std::memset(Table, 0, 256 * 4);
    const int n = 1 << BitCount;
    if (BitCount == 1) {
        std::memset(Table + 4, 255, 3);
        return;
    }
    // 8 bits split into 3 red, 3 green and 2 blue; 4 bits into 1, 2 and 1. Red takes the top bits
    // of the index and blue the lowest.
    const int bb = BitCount / 3, rb = (BitCount - bb) / 2, gb = BitCount - bb - rb;
    // The highest level reaches exactly 255: with 3 bits, level 3 gives 3 x 255 / 7 = 109 and
    // level 7 gives 255.
    auto level = [](int v, int bits) { return uint8_t(Round(v * 255.0 / ((1 << bits) - 1))); };
    for (int i = 0; i < n; ++i) {
        const int r = i >> (gb + bb), g = (i >> bb) & ((1 << gb) - 1), b = i & ((1 << bb) - 1);
        // Entries are stored blue, green, red; the fourth byte stays 0 from the memset.
        Table[4 * i] = level(b, bb);
        Table[4 * i + 1] = level(g, gb);
        Table[4 * i + 2] = level(r, rb);
    }
}

uint8_t ReadIndex(const platform::TPixelSurface& S, int32_t X, int32_t Y) {
    const uint8_t* row = S.Bits + Y * S.Stride;
    if (S.BitCount == 8) return row[X];
    // The left pixel of a byte sits in its high bits: at 4 bits an even X reads the upper half,
    // and at 1 bit X = 10 reads byte 1, shifted down by 5.
    if (S.BitCount == 4) return uint8_t((row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15);
    return uint8_t((row[X >> 3] >> (7 - (X & 7))) & 1);
}

void WriteIndex(const platform::TPixelSurface& S, int32_t X, int32_t Y, uint8_t V) {
    uint8_t* row = S.Bits + Y * S.Stride;
    if (S.BitCount == 8) {
        row[X] = V;
    } else if (S.BitCount == 4) {
        const int shift = (X & 1) ? 0 : 4;
        // The pixel's own bits are cleared before the new ones go in, so the neighbour in the same
        // byte survives. A value too large for the depth loses its high bits.
        row[X >> 1] = uint8_t((row[X >> 1] & ~(15 << shift)) | ((V & 15) << shift));
    } else {
        const int shift = 7 - (X & 7);
        row[X >> 3] = uint8_t((row[X >> 3] & ~(1 << shift)) | ((V & 1) << shift));
    }
}

}  // namespace

void RaiseCannotBeMade() { throw EOutOfResources("DIB cannot be made"); }
void RaiseInvalidDIB() { throw EInvalidGraphic(SInvalidDIB); }

// ---- channel formats

TChannelFormat ChannelFormatOfMasks(uint32_t Red, uint32_t Green, uint32_t Blue) {
    TChannelFormat f;
    auto one = [](uint32_t m, int32_t& bits, int32_t& shift) {
        // countr_zero of 0 would give 32, so an absent channel gets shift 0. Mask 0x03E0 gives
        // shift 5 and 5 bits.
        shift = m ? std::countr_zero(m) : 0;
        bits = std::popcount(m);
    };
    one(Red, f.RedBits, f.RedShift);
    one(Green, f.GreenBits, f.GreenShift);
    one(Blue, f.BlueBits, f.BlueShift);
    f.RedMask = Red, f.GreenMask = Green, f.BlueMask = Blue;
    return f;
}

TChannelFormat DefaultChannelFormat(int BitCount) {
    if (BitCount == 16) return ChannelFormatOfMasks(0x7C00, 0x03E0, 0x001F);
    return TChannelFormat{};
}

// ---- shared image

TDIBSharedImage* TDIBSharedImage::Make(int32_t W, int32_t H, int32_t BitCount, const TChannelFormat& Format,
                                       const uint8_t* ColorTable, bool MemoryOnly) {
    // Sizes and depths that cannot be used raise here, before anything is allocated. The image
    // returned at the end carries one reference, which the caller must hand to SetImage or
    // release.
    if (W < 1 || H < 1 || !IsValidBitCount(BitCount)) RaiseCannotBeMade();
    const int64_t stride = StrideOf(W, BitCount);
    const int64_t size = stride * H;
    // Row steps and sizes travel as int through the pixel routines.
    if (size > int64_t(0x7FFFFFFF)) RaiseCannotBeMade();
    std::unique_ptr<TDIBSharedImage> img(new TDIBSharedImage);
    img->BitCount = BitCount;
    img->Width = W, img->Height = H, img->Stride = stride, img->ImageSize = size;
    img->ColorCount = BitCount <= 8 ? 1 << BitCount : 0;
    // Only 16 and 32 bits can carry the caller's masks; at other depths Format is ignored.
    img->ChannelFormat = (BitCount == 16 || BitCount == 32) ? Format : DefaultChannelFormat(BitCount);
    if (ColorTable) std::memcpy(img->ColorTable, ColorTable, sizeof img->ColorTable);
    // A 32-bit image in the default format needs no masks and stays BI_RGB. 16-bit images always
    // write theirs out, as plain BI_RGB would leave no room for another layout such as 5-6-5.
    const bool fields = BitCount == 16 || (BitCount == 32 && img->ChannelFormat != TChannelFormat{});
    // The header block is 40 bytes, then 12 bytes of masks if there are any, then the colour
    // table: 40 + 4 x 256 = 1064 bytes at 8 bits, 52 at 16 bits.
    img->HeaderSize = (fields ? 52 : 40) + 4 * img->ColorCount;
    img->Header.reset(new uint8_t[size_t(img->HeaderSize)]());
    platform::TBitmapInfoHeader h;
    h.Size = 40, h.Planes = 1, h.BitCount = uint16_t(BitCount);
    h.Compression = fields ? platform::BI_BITFIELDS : platform::BI_RGB;
    // A negative height marks a top-down bitmap: row 0 comes first in memory, as the y * Stride
    // addressing used throughout expects.
    h.Width = W, h.Height = -H, h.SizeImage = uint32_t(size);
    std::memcpy(img->Header.get(), &h, 40);
    if (fields) {
        const uint32_t m[3] = {img->ChannelFormat.RedMask, img->ChannelFormat.GreenMask, img->ChannelFormat.BlueMask};
        std::memcpy(img->Header.get() + 40, m, 12);
    }
    std::memcpy(img->Header.get() + (fields ? 52 : 40), img->ColorTable, size_t(img->ColorCount) * 4);
    img->MemoryOnly = MemoryOnly;
    if (MemoryOnly) {
        // With nothrow a failed allocation gives null and so ends in the same exception as every
        // other failure. The pixels are not zeroed.
        img->HeapPixels.reset(new (std::nothrow) uint8_t[size_t(size)]);
        if (!img->HeapPixels) RaiseCannotBeMade();
        img->PixelBuffer = img->HeapPixels.get();
    } else {
        uint8_t* bits = nullptr;
        img->Section = platform::CreateBitmapSection(
            reinterpret_cast<const platform::TBitmapInfoHeader*>(img->Header.get()), &bits);
        if (!img->Section) RaiseCannotBeMade();  // the half-made image goes with img
        img->MemoryDC = platform::CreateMemoryDC();
        img->PreviousBitmap = platform::SelectSection(img->MemoryDC, img->Section);
        img->PixelBuffer = bits;
    }
    return img.release();
}

// Wraps the caller's pixels without copying or owning them, so the buffer must outlive the image's
// use of it. Arguments that don't fit, such as a stride shorter than the row needs, give the
// shared empty image instead of an exception.
TDIBSharedImage* TDIBSharedImage::Wrap(uint8_t* Bits, int32_t W, int32_t H, int64_t Stride, int32_t BitCount) {
    if (!Bits || W < 1 || H < 1 || !IsValidBitCount(BitCount) || Stride < StrideOf(W, BitCount)) return Empty();
    TDIBSharedImage* img = new TDIBSharedImage;
    img->BitCount = BitCount, img->Width = W, img->Height = H, img->Stride = Stride;
    img->ImageSize = Stride * H;
    img->ColorCount = BitCount <= 8 ? 1 << BitCount : 0;
    img->ChannelFormat = DefaultChannelFormat(BitCount);
    img->HeaderSize = 40 + 4 * img->ColorCount;
    img->Header.reset(new uint8_t[size_t(img->HeaderSize)]());
    platform::TBitmapInfoHeader h;
    h.BitCount = uint16_t(BitCount), h.Width = W, h.Height = -H, h.SizeImage = uint32_t(img->ImageSize);
    std::memcpy(img->Header.get(), &h, 40);
    img->PixelBuffer = Bits;
    img->ExternalBits = true;
    return img;
}

TDIBSharedImage* TDIBSharedImage::Empty() {
    // Holds the image's own reference. First made by InitDIBmp, so that it is destroyed after
    // everything the library's shut-down frees; it frees the image then, unless a bitmap that
    // outlives the library still holds it.
    struct THolder {
        TDIBSharedImage* Image = new TDIBSharedImage;
        THolder() {
            Image->HeaderSize = 40;
            Image->Header.reset(new uint8_t[40]());
        }
        ~THolder() {
            if (Image->RefCount == 1) delete Image;
        }
    };
    static THolder holder;
    // Each caller gets a reference of its own on top of the holder's, so it can pass the image to
    // SetImage or release it like one from Make.
    holder.Image->Reference();
    return holder.Image;
}

void TDIBSharedImage::Release() {
    if (--RefCount > 0) return;
    if (IsEmpty() && !Section && !HeapPixels && !ExternalBits) {
        RefCount = 1;  // the shared empty image stays
        return;
    }
    delete this;
}

TDIBSharedImage::~TDIBSharedImage() {
    if (Palette) TPaletteManager::Instance().Release(Palette);
    if (MemoryDC) {
        // The section must leave the device context before it is deleted, since GDI does not
        // delete a bitmap that is still selected. Hence the old bitmap goes back in first, then
        // the context goes, then the section.
        platform::SelectSection(MemoryDC, PreviousBitmap);
        platform::DeleteDC(MemoryDC);
    }
    platform::DeleteBitmapSection(Section);
}

// The surface borrows the pixels and the colour table, so it may be used only while the image is
// alive.
platform::TPixelSurface TDIBSharedImage::Surface() const {
    platform::TPixelSurface s;
    s.Bits = PixelBuffer, s.Width = Width, s.Height = Height, s.Stride = Stride, s.BitCount = BitCount;
    if (BitCount <= 8) s.ColorTable = ColorTable, s.ColorCount = ColorCount;
    if (BitCount == 16 || BitCount == 32) {
        s.Masks[0] = ChannelFormat.RedMask, s.Masks[1] = ChannelFormat.GreenMask, s.Masks[2] = ChannelFormat.BlueMask;
        // Zero masks stand for the plain 32-bit layout, matching the header that Make writes
        // without masks.
        if (BitCount == 32 && ChannelFormat == TChannelFormat{}) s.Masks[0] = s.Masks[1] = s.Masks[2] = 0;
    }
    return s;
}

// Made on first request and kept until the colours change or the image dies. The image holds the
// reference, so callers must not delete the handle.
platform::TPaletteHandle TDIBSharedImage::PaletteHandle() {
    if (BitCount > 8 || IsEmpty()) return nullptr;
    if (!Palette) Palette = TPaletteManager::Instance().Acquire(ColorTable, ColorCount);
    return Palette;
}

void TDIBSharedImage::SetColorTable(const uint8_t* Entries, int Count) {
    Count = std::clamp(Count, 0, 256);
    // Entries from Count upwards keep their former colours.
    std::memcpy(ColorTable, Entries, size_t(Count) * 4);
    // Release takes the handle by reference and sets it to null, so the next PaletteHandle call
    // acquires a palette with the new colours.
    if (Palette) TPaletteManager::Instance().Release(Palette);
    if (BitCount <= 8 && Header) {
        // The colour table is the last part of the header block, so its start is found from the
        // end: 1064 - 1024 = 40 for an 8-bit image.
        const int at = HeaderSize - 4 * ColorCount;
        std::memcpy(Header.get() + at, ColorTable, size_t(ColorCount) * 4);
    }
    if (Section) platform::SetSectionColorTable(Section, ColorTable, ColorCount);
}

// ---- construction

TDIB::TDIB() { SetImage(TDIBSharedImage::Empty()); }

TDIB::TDIB(int32_t W, int32_t H, int32_t BC, bool MemoryOnly) {
    // Sizes below 1 are raised to 1, but a depth that is not supported still raises an exception.
    SetImage(TDIBSharedImage::Make(std::max(1, W), std::max(1, H), BC, DefaultChannelFormat(BC), nullptr, MemoryOnly));
}

TDIB::TDIB(const TDIB& Source, bool CopyPixels) {
    const TDIBSharedImage& s = *Source.SharedImage;
    if (s.IsEmpty()) {
        SetImage(TDIBSharedImage::Empty());
    } else {
        // A copy made here has its own pixels from the start, whereas Assign shares the image.
        // With CopyPixels false only size, format, colours and resolution carry over.
        SetImage(TDIBSharedImage::Make(s.Width, s.Height, s.BitCount, s.ChannelFormat, s.ColorTable, s.MemoryOnly));
        if (CopyPixels)
            for (int32_t y = 0; y < s.Height; ++y)
                std::memcpy(SharedImage->PixelBuffer + y * SharedImage->Stride, s.PixelBuffer + y * s.Stride,
                            size_t(std::min(s.Stride, SharedImage->Stride)));
    }
    Resolution = Source.Resolution;
}

TDIB::TDIB(uint8_t* ExternalPixels, int32_t W, int32_t H, int64_t S, int32_t BC) {
    TDIBSharedImage* img = TDIBSharedImage::Wrap(ExternalPixels, W, H, S, BC);
    // Taken from the image and not assumed, because Wrap may have turned the arguments down and
    // returned the empty image.
    HasExternalBits = img->ExternalBits;
    ExternalBits = HasExternalBits ? ExternalPixels : nullptr;
    SetImage(img);
}

TDIB::~TDIB() {
    if (Renderer && RendererHooks.Release) RendererHooks.Release(Renderer);
    Renderer = nullptr;
    // The canvas lets go of the device context before the image that owns it can be destroyed.
    if (Canvas) Canvas->SetHandle(nullptr);
    Canvas.reset();
    if (SharedImage) SharedImage->Release();
}

std::unique_ptr<TDIB> TDIB::CreateSize(int32_t W, int32_t H, int32_t BC, bool MemoryOnly) const {
    return std::make_unique<TDIB>(W, H, BC, MemoryOnly);
}

std::unique_ptr<TDIB> TDIB::CreateCopy(bool CopyPixels) const { return std::make_unique<TDIB>(*this, CopyPixels); }

// Takes over the caller's reference without adding one; whoever passes an image already in use
// must call Reference first, as Assign does.
void TDIB::SetImage(TDIBSharedImage* Image) {
    TDIBSharedImage* old = SharedImage;
    SharedImage = Image;
    InitFields();
    // Released last: by now InitFields has moved the canvas, the renderer and the cached pointers
    // to the new image, so nothing here still points into the old one.
    if (old) old->Release();
}

void TDIB::InitFields() {
    TDIBSharedImage& s = *SharedImage;
    BitCount = s.BitCount;
    BytesPerPixel = BitCount / 8;
    Stride = s.Stride;
    Width = s.Width, Height = s.Height;
    ChannelFormat = s.ChannelFormat;
    ChannelFormatPtr = &s.ChannelFormat;
    HeaderPtr = s.Header.get();
    ColorTablePtr = s.ColorTable;
    uint8_t* base = s.PixelBuffer;
    // Bits points at the drawing origin, not at the first pixel. With origin (10, 2), 32 bits and
    // a stride of 400 it lies 800 + 40 = 840 bytes in. At 1 and 4 bits BytesPerPixel is 0, so only
    // OriginY moves it.
    Bits = base ? base + OriginY * Stride + int64_t(OriginX) * BytesPerPixel : nullptr;
    if (Canvas) Canvas->SetHandle(s.MemoryDC);
    SetBlendMode(BlendMode);
    AttachRenderer();
    // A new image drops the former clip; a caller that must keep it saves it around SetImage, as
    // MakeUnique does.
    ResetClipRect();
}

void TDIB::TakeLoadedImage(TDIBSharedImage* Image, int32_t NewResolution) {
    SetImage(Image);
    Resolution = NewResolution;
    Changed();
}

void TDIB::Changed() { vcl::TGraphic::Changed(); }

// ---- size and depth

void TDIB::SetSize(int32_t W, int32_t H, int32_t BC) {
    // The format is compared too, so a 16-bit image with other masks is remade in the default
    // layout even when size and depth agree.
    if (W == Width && H == Height && BC == BitCount && ChannelFormat == DefaultChannelFormat(BC) &&
        !SharedImage->Compressed)
        return;
    if (W < 1 || H < 1) return Clear();
    // Colours and the kind of memory carry over, but the old pixels do not; Resize is the call
    // that keeps them.
    SetImage(
        TDIBSharedImage::Make(W, H, BC, DefaultChannelFormat(BC), SharedImage->ColorTable, SharedImage->MemoryOnly));
    Changed();
}

void TDIB::Resize(int32_t W, int32_t H) {
    if (W == Width && H == Height) return;
    if (W < 1 || H < 1) return Clear();
    if (Empty()) return SetSize(W, H, BitCount ? BitCount : 8);
    TDIBSharedImage* old = SharedImage;
    // The extra reference keeps the old pixels readable until the copy is done; each way out, the
    // exception included, has to give it back.
    old->Reference();
    TDIBSharedImage* img = nullptr;
    try {
        img = TDIBSharedImage::Make(W, H, BitCount, ChannelFormat, old->ColorTable, old->MemoryOnly);
    } catch (...) {
        old->Release();
        throw;
    }
    const int64_t bytes = std::min(old->Stride, img->Stride);
    for (int32_t y = 0; y < std::min(H, old->Height); ++y)
        std::memcpy(img->PixelBuffer + y * img->Stride, old->PixelBuffer + y * old->Stride, size_t(bytes));
    SetImage(img);
    old->Release();
    Changed();
}

void TDIB::SetBitCount(int32_t BC) {
    if (BC <= 0) return Clear();
    if (Empty()) return SetSize(std::max(1, Width), std::max(1, Height), BC);
    if (BC == BitCount && ChannelFormat == DefaultChannelFormat(BC)) return;
    TDIBSharedImage* old = SharedImage;
    old->Reference();
    struct TGuard {
        TDIBSharedImage* I;
        // Gives the extra reference back on return and also when Make throws.
        ~TGuard() { I->Release(); }
    } guard{old};
    uint8_t table[256 * 4];
    // A deep image has no colour table of use to its pixels, so going down to 8 bits or fewer
    // takes the uniform one. Otherwise the old table goes along, which keeps the meaning of
    // indices that are kept.
    if (BitCount > 8 && BC <= 8) UniformColorTable(BC, table);
    else std::memcpy(table, old->ColorTable, sizeof table);
    TDIBSharedImage* img = TDIBSharedImage::Make(Width, Height, BC, DefaultChannelFormat(BC), table, old->MemoryOnly);
    const platform::TPixelSurface src = old->Surface(), dst = img->Surface();
    const platform::TIntRect all{0, 0, Width, Height};
    if (BitCount <= 8 && BC <= 8) {
        // Indices are kept; a narrower depth keeps their low bits.
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) WriteIndex(dst, x, y, ReadIndex(src, x, y));
    } else {
        platform::ConvertSurface(dst, all, src, all);
        if (BC == 32)
            for (int32_t y = 0; y < Height; ++y) {
                uint32_t* p = reinterpret_cast<uint32_t*>(dst.Bits + y * dst.Stride);
                // Sets the top byte of every pixel to 255, so the converted image is fully opaque.
                for (int32_t x = 0; x < Width; ++x) p[x] |= 0xFF000000u;
            }
    }
    SetImage(img);
    Changed();
}

void TDIB::Clear() {
    SetImage(TDIBSharedImage::Empty());
    Changed();
}

void TDIB::SetWidth(int32_t Value) { SetSize(Value, Height, BitCount ? BitCount : 8); }
void TDIB::SetHeight(int32_t Value) { SetSize(Width, Value, BitCount ? BitCount : 8); }

void TDIB::SetColorTable(const uint8_t* Entries, int Count) {
    if (!Entries || Empty() || BitCount > 8) return;
    // The table belongs to the image, so a shared image is split off first; otherwise other
    // bitmaps holding it would change colour too.
    MakeUnique(SharedImage->MemoryOnly);
    SharedImage->SetColorTable(Entries, Count);
    Changed();
}

platform::TPaletteHandle TDIB::Palette() { return SharedImage->PaletteHandle(); }

void TDIB::SetPalette(platform::TPaletteHandle Value) {
    uint8_t table[256 * 4] = {};
    const int n = platform::GetPaletteEntries(Value, table, 256);
    if (n > 0) SetColorTable(table, n);
}

// ---- access and copy on write

uint8_t* TDIB::BitsPtr() {
    // GDI may still hold batched drawing for a section, so it is flushed before the pixels are
    // touched directly.
    if (IsSection()) platform::FlushDrawing();
    return Bits;
}

// Y counts from the drawing origin, as Bits does, and is not checked against the height.
uint8_t* TDIB::ScanLine(int32_t Y) { return BitsPtr() + Y * Stride; }

void TDIB::MakeUnique(bool MemoryOnly) {
    TDIBSharedImage* s = SharedImage;
    if (s->IsEmpty()) return;
    // Nothing is copied if this bitmap is the sole holder of a plain image of the wanted kind. A
    // shared, compressed or wrapped image, or one in the other kind of memory, is replaced by a
    // copy of its own.
    if (s->References() <= 1 && !s->Compressed && s->MemoryOnly == MemoryOnly && !s->ExternalBits) return;
    if (!s->MemoryOnly) platform::FlushDrawing();
    TDIBSharedImage* img =
        TDIBSharedImage::Make(s->Width, s->Height, s->BitCount, s->ChannelFormat, s->ColorTable, MemoryOnly);
    // A wrapped caller's rows may be longer than the new image's.
    const size_t bytes = size_t(std::min(s->Stride, img->Stride));
    for (int32_t y = 0; y < s->Height; ++y)
        std::memcpy(img->PixelBuffer + y * img->Stride, s->PixelBuffer + y * s->Stride, bytes);
    // SetImage resets the clip to the whole bitmap, so the caller's clip is saved here.
    const TRect clip = ClipRect;
    HasExternalBits = false, ExternalBits = nullptr;
    SetImage(img);
    ClipRect = clip;  // same pixels, same clip
}

void TDIB::CanvasChanging(vcl::TObject* Sender) {
    // Copy on write for canvas drawing: the image must be a section, as only those have a device
    // context, and must belong to this bitmap alone. The handle is then set again because
    // MakeUnique may have replaced the image.
    MakeUnique(false);
    if (Canvas) Canvas->SetHandle(SharedImage->MemoryDC);
}

vcl::TCanvas& TDIB::CanvasOf() {
    if (!Canvas) {
        Canvas = std::make_unique<vcl::TCanvas>();
        Canvas->OnChanging = vcl::TNotifyEvent::Of<&TDIB::CanvasChanging>(this);
    }
    if (!Empty()) MakeUnique(false);
    Canvas->SetHandle(SharedImage->MemoryDC);
    return *Canvas;
}

// ---- renderer

void TDIB::AttachRenderer() {
    if (!Renderer) return;
    if (RendererHooks.Attach) RendererHooks.Attach(Renderer, SharedImage->PixelBuffer, Width, Height, Stride);
    // The renderer takes its clip box in pixel coordinates, so the origin is added to the clip,
    // which is kept in drawing coordinates.
    if (RendererHooks.SetClipBox)
        RendererHooks.SetClipBox(Renderer, ClipRect.Left + OriginX, ClipRect.Top + OriginY, ClipRect.Right + OriginX,
                                 ClipRect.Bottom + OriginY);
    if (RendererHooks.SetTranslation) RendererHooks.SetTranslation(Renderer, OriginX, OriginY);
}

void* TDIB::RendererOf() {
    if (Renderer || !RendererHooks.Create) return Renderer;
    Renderer = RendererHooks.Create();
    if (!Renderer) return nullptr;
    const double x = (RendererHooks.TruePPI ? RendererHooks.TruePPI() : 96.0) * 2.0 / 3.0;
    // At 96 PPI x is 64 and the factor is left alone; at 192 PPI x is 128 and the factor becomes
    // 192 / 128 = 1.5. The change starts above 144 PPI.
    if (x > 96 && RendererHooks.SetResolutionFactor) RendererHooks.SetResolutionFactor(Renderer, 192.0 / x);
    AttachRenderer();
    ResetClipRect();
    return Renderer;
}

void SetRendererHooks(const TRendererHooks& Hooks) { RendererHooks = Hooks; }

// ---- clip and origin

void TDIB::SetClipRect(const TRect& R, int Flags) {
    // Every primitive trusts ClipRect, so it never reaches past the pixels: R is cut to the bitmap
    // (in drawing coordinates, computed in 64 bits so far-off origins cannot wrap).
    auto clamp32 = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); };
    TRect r = R;
    // With OriginX = 10 and a width of 100, the drawable range runs from -10 to 90.
    const TRect bounds{clamp32(-int64_t(OriginX)), clamp32(-int64_t(OriginY)), clamp32(int64_t(Width) - OriginX),
                       clamp32(int64_t(Height) - OriginY)};
    IntersectRectInPlace(r, bounds);
    ClipRect = r;
    // Bit 0 of Flags decides whether the renderer hears of the new clip; without it only ClipRect
    // changes.
    if ((Flags & 1) && Renderer && RendererHooks.SetClipBox)
        RendererHooks.SetClipBox(Renderer, clamp32(int64_t(r.Left) + OriginX), clamp32(int64_t(r.Top) + OriginY),
                                 clamp32(int64_t(r.Right) + OriginX), clamp32(int64_t(r.Bottom) + OriginY));
}

bool TDIB::IntersectClipRect(const TRect& R, const TRect& Base, int Flags) {
    TRect r = R;
    const bool nonEmpty = IntersectRectInPlace(r, Base);
    SetClipRect(r, Flags);
    // Tells whether R and Base overlap; SetClipRect may still cut the result to nothing at the
    // bitmap's edge.
    return nonEmpty;
}

void TDIB::ResetClipRect() { SetClipRect({-OriginX, -OriginY, Width - OriginX, Height - OriginY}, 1); }

bool TDIB::ClipToRect(TRect& R) const { return IntersectRectInPlace(R, ClipRect); }

bool TDIB::ClipOverlaps(const TRect& R) const { return RectsOverlap(R, ClipRect); }

void TDIB::MoveOrigin(int32_t DX, int32_t DY, int Flags) {
    // The origin stays within the 32-bit range (a move past it is cut short), so every offset
    // computed from it stays defined; the clip keeps covering the same pixels.
    auto clamp32 = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN / 2, INT32_MAX / 2)); };
    const int32_t newX = clamp32(int64_t(OriginX) + DX), newY = clamp32(int64_t(OriginY) + DY);
    // The rest works with the distance really moved, which is shorter than asked when the clamp
    // took effect.
    DX = newX - OriginX, DY = newY - OriginY;
    OriginX = newX, OriginY = newY;
    if (Bits) Bits += int64_t(DY) * Stride + int64_t(DX) * BytesPerPixel;
    // Moving the origin right by 5 turns a clip edge at 0 into -5, which is the same pixel as
    // before.
    const TRect moved{ClipRect.Left - DX, ClipRect.Top - DY, ClipRect.Right - DX, ClipRect.Bottom - DY};
    ClipRect = moved;
    if ((Flags & 1) && Renderer && RendererHooks.SetTranslation)
        RendererHooks.SetTranslation(Renderer, OriginX, OriginY);
}

// ---- assignment and files

void TDIB::Assign(const vcl::TPersistent* Source) {
    if (!Source) return Clear();
    const TDIB* s = dynamic_cast<const TDIB*>(Source);
    if (!s) return vcl::TGraphic::Assign(Source);
    if (s == this) return;
    // The image is shared, not copied; MakeUnique separates the two later. The reference comes
    // first so that SetImage stays correct even if both bitmaps already hold the same image.
    s->SharedImage->Reference();
    SetImage(s->SharedImage);
    Resolution = s->Resolution;
    Changed();
}

void TDIB::ReadData(const uint8_t* Data, size_t Size) { LoadBMP(*this, Data, Size); }

std::vector<uint8_t> TDIB::WriteData() const { return SaveBMP(*this); }

void TDIB::LoadFromFile(const std::string& FileName) { LoadDIBFile(*this, FileName); }
void TDIB::SaveToFile(const std::string& FileName) { SaveDIBFile(*this, FileName); }

// ---- palette manager

TPaletteManager& TPaletteManager::Instance() {
    // Lives for the process: images released during static destruction still find it.
    static TPaletteManager* manager = new TPaletteManager;
    return *manager;
}

TPaletteManager::~TPaletteManager() {
    for (auto& i : Items) platform::DeletePalette(i->Handle);
}

platform::TPaletteHandle TPaletteManager::Acquire(const uint8_t* Table, int32_t Count) {
    Count = std::clamp(Count, 1, 256);
    int64_t key = Count;
    // The sum is a cheap first filter: black and white give 2 + 3 x 255 = 767. Different tables
    // can share a sum, so the memcmp makes the decision, and it also covers the fourth bytes.
    for (int i = 0; i < Count; ++i) key += Table[4 * i] + Table[4 * i + 1] + Table[4 * i + 2];
    for (auto& i : Items)
        if (i->Key == key && i->Count == Count && std::memcmp(i->Table, Table, size_t(Count) * 4) == 0) {
            // Equal tables share one handle, so each Acquire needs its own Release.
            ++i->RefCount;
            return i->Handle;
        }
    auto item = std::make_unique<TPaletteItem>();
    std::memcpy(item->Table, Table, size_t(Count) * 4);
    item->Count = Count, item->Key = key, item->RefCount = 1;
    item->Handle = platform::CreateLogicalPalette(Table, Count);
    platform::TPaletteHandle h = item->Handle;
    Items.push_back(std::move(item));
    return h;
}

void TPaletteManager::Release(platform::TPaletteHandle& Handle) {
    platform::TPaletteHandle h = Handle;
    // The caller's handle is cleared in every case, so a second Release through the same variable
    // does nothing.
    Handle = nullptr;
    if (!h) return;
    for (size_t k = 0; k < Items.size(); ++k)
        if (Items[k]->Handle == h) {
            if (--Items[k]->RefCount <= 0) {
                platform::DeletePalette(h);
                Items.erase(Items.begin() + ptrdiff_t(k));
            }
            return;
        }
}

// ---- temporary bitmap pool

TDIB* AcquireTempBitmap(int32_t W, int32_t H, bool MemoryOnly) {
    W = std::max(1, W), H = std::max(1, H);
    if (!Pool) Pool = new std::vector<std::unique_ptr<TDIB>>;
    for (auto& b : *Pool) {
        if (b->ClipRect.Left != TempBitmapFreeMarker) continue;
        // A request for a section passes over memory-only bitmaps, while a memory-only request
        // accepts either kind.
        if (!MemoryOnly && b->SharedImage->MemoryOnly) continue;
        b->ClipRect = TRect{};  // the free marker must not take part in the origin arithmetic
        b->MoveOrigin(-b->OriginX, -b->OriginY);
        // A larger bitmap is reused as it is, so Width and Height may exceed the request and old
        // pixels may remain. The clip set below marks the part the caller asked for.
        if (b->Empty() || b->Width < W || b->Height < H) {
            TDIBSharedImage* img =
                TDIBSharedImage::Make(W, H, 32, TChannelFormat{}, nullptr, b->SharedImage->MemoryOnly);
            b->SetImage(img);
        }
        b->SetClipRect({0, 0, W, H});
        return b.get();
    }
    auto b = std::make_unique<TDIB>(W, H, 32, MemoryOnly);
    b->SetClipRect({0, 0, W, H});
    Pool->push_back(std::move(b));
    // The pool keeps ownership. It stores pointers, so the bitmap's address stays valid when the
    // vector grows.
    return Pool->back().get();
}

void ReleaseTempBitmap(TDIB* Bitmap) {
    if (!Bitmap || !Pool) return;
    for (auto& b : *Pool)
        if (b.get() == Bitmap) {
            // Memory-only bitmaps give up their pixels while idle; sections keep theirs for the
            // next request.
            if (b->SharedImage->MemoryOnly) b->SetImage(TDIBSharedImage::Empty());
            // Must follow SetImage, whose clip reset would overwrite the marker.
            b->ClipRect.Left = TempBitmapFreeMarker;
            return;
        }
}

void EmptyTempBitmaps() {
    // Deletes the bitmaps still handed out as well, so no pointer from AcquireTempBitmap may be
    // used afterwards. The next request starts a new pool.
    delete Pool;
    Pool = nullptr;
}

// Counts the bitmaps in the pool, free or in use.
int32_t TempBitmapCount() { return Pool ? int32_t(Pool->size()) : 0; }

// ---- unit start

double CircleKappa = 0;
double InvSinQuarterPi = 0;
float GammaTable[257] = {};
float InvGammaTable[257] = {};

void InitDIBmp() {
    // About 0.4477, which is 1 minus the usual control-point distance 0.5523 of a Bézier quarter
    // circle.
    CircleKappa = 1 - (std::sqrt(2.0) - 1) * 4 / 3;
    InvSinQuarterPi = 1 / std::sin(3.14159265358979323846 / 4);
    for (int i = 0; i <= 256; ++i) {
        // Entry 128 is about 97 here and about 156 in the inverse table. Index 256 lies just past
        // full scale, so its entry is slightly above 255.
        GammaTable[i] = float(255 * std::pow(i / 255.0, 1.4));
        InvGammaTable[i] = float(255 * std::pow(i / 255.0, 1 / 1.4));
    }
    InitEdgeCurves();
    TDIBSharedImage::Empty()->Release();  // made before anything registers its shut-down
}

void FinalizeDIBmp() { EmptyTempBitmaps(); }

}  // namespace graphics
