// Bitmap-file, PNG and TGA readers and writers. Every reader builds a complete new image and only
// then hands it to the bitmap, so a malformed file changes nothing.
#include "graphics/DIBFiles.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

// Turns bitmap, PNG and TGA bytes in memory into a fresh image, and writes images back as bitmap
// or PNG bytes. Each loader validates its header, makes an image held by TImageHolder, fills its
// rows top-down with blue first, and as its last step passes it to TakeLoadedImage. PNG work goes
// through two libpng wrappers that turn a long jump into a false result, which the callers turn
// into exceptions. LoadDIBFile and SaveDIBFile pick the format and do the file access. This factor
// converts dots per inch to the formats' pixels per metre: 96 gives 3780 after rounding.
constexpr double PixelsPerMetrePerInch = 39.37007874015748;
// Pictures larger than this are refused as malformed: no file of this system is near it, and a
// damaged header must not make the reader allocate gigabytes.
constexpr int32_t MaxSide = 32768;
// 67,108,864 pixels: 8192 x 8192 just passes, while 32768 x 32768 meets the side limit but fails
// this one.
constexpr int64_t MaxPixels = int64_t(1) << 26;

// Owns an image until it is handed over.
struct TImageHolder {
    TDIBSharedImage* Image = nullptr;
    ~TImageHolder() {
        if (Image) Image->Release();
    }
    // Gives up the reference, so the destructor no longer releases it. If an exception comes
    // before this call, the destructor frees the half-filled image.
    TDIBSharedImage* Take() { return std::exchange(Image, nullptr); }
};

// Assembled byte by byte, so the values are little-endian at any alignment and on any host.
uint16_t U16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t U32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
void Put16(std::vector<uint8_t>& V, uint32_t X) { V.push_back(uint8_t(X)), V.push_back(uint8_t(X >> 8)); }
void Put32(std::vector<uint8_t>& V, uint32_t X) { Put16(V, X & 0xFFFF), Put16(V, X >> 16); }

// Takes 64-bit sides so that neither a negated height nor the product can overflow. A side of zero
// is refused too, which lets later code divide by the row length.
bool SizeAcceptable(int64_t W, int64_t H) {
    return W >= 1 && H >= 1 && W <= MaxSide && H <= MaxSide && W * H <= MaxPixels;
}

// Scales blue, green and red by alpha in place; expects 4 bytes per pixel. The IPP routine is used
// when its pointer is set, otherwise the loop below does the work.
void Premultiply(TDIBSharedImage& I) {
    const IppiSize roi{I.Width, I.Height};
    if (dsp::ippiAlphaPremul_8u_AC4IR) {
        dsp::ippiAlphaPremul_8u_AC4IR(I.PixelBuffer, int(I.Stride), roi);
        return;
    }
    for (int32_t y = 0; y < I.Height; ++y) {
        uint8_t* p = I.PixelBuffer + y * I.Stride;
        for (int32_t x = 0; x < I.Width; ++x, p += 4)
            for (int c = 0; c < 3; ++c) {
                // Rounded division by 255 without dividing: colour 200 at alpha 128 gives v =
                // 25728, then (25728 + 100) >> 8 = 100. Alpha 255 leaves a colour unchanged.
                const unsigned v = p[c] * p[3] + 128;
                p[c] = uint8_t((v + (v >> 8)) >> 8);
            }
    }
}

// Run-length data of a bottom-up picture expanded into top-down rows of indices. Escapes: 0 0 end
// of line, 0 1 end of picture, 0 2 dx dy move, 0 n (n >= 3) n literal indices padded to a word.
// Writes outside the picture are dropped; reading stops at the end of the data.
void ExpandRLE(const uint8_t* P, size_t N, bool Four, TDIBSharedImage& I) {
    // The data begins with the bottom row, so y starts at the last row and falls; a y below 0 ends
    // the loop.
    int64_t x = 0, y = I.Height - 1;
    auto put = [&](int v) {
        if (x >= 0 && x < I.Width && y >= 0 && y < I.Height) {
            uint8_t* row = I.PixelBuffer + y * I.Stride;
            // Two pixels share a byte, the even x in the high half. The mask keeps the neighbour's
            // half, which may already be written.
            if (Four) row[x >> 1] = uint8_t((row[x >> 1] & ((x & 1) ? 0xF0 : 0x0F)) | ((v & 15) << ((x & 1) ? 0 : 4)));
            else row[x] = uint8_t(v);
        }
        // Advances even when the pixel was dropped, so what follows keeps its place.
        ++x;
    };
    size_t i = 0;
    while (i + 1 < N && y >= 0) {
        const int a = P[i], b = P[i + 1];
        i += 2;
        if (a > 0) {
            // In 4-bit data the two halves of b alternate: count 5 with 0x3A writes 3, A, 3, A, 3.
            // A run is cut off at the right edge and does not wrap to the next row.
            for (int k = 0; k < a && x < I.Width; ++k) put(Four ? ((k & 1) ? b & 15 : b >> 4) : b);
            continue;
        }
        if (b == 0) {
            x = 0, --y;
            continue;
        }
        if (b == 1) break;
        if (b == 2) {
            if (i + 1 >= N) break;
            // The vertical move is subtracted because the data climbs the picture while y counts
            // downwards.
            x += P[i], y -= P[i + 1];
            i += 2;
            continue;
        }
        const size_t bytes = Four ? (size_t(b) + 1) / 2 : size_t(b);
        // A literal run that the data cannot fill completely is not drawn at all; the rows
        // expanded so far are kept.
        if (i + bytes > N) break;
        for (int k = 0; k < b; ++k) put(Four ? ((k & 1) ? P[i + k / 2] & 15 : P[i + k / 2] >> 4) : P[i + k]);
        // Skips the padding byte as well: 5 literals take 5 bytes at 8 bits and 3 at 4 bits, so i
        // moves by 6 or 4. It may step past N, which the loop condition catches.
        i += (bytes + 1) & ~size_t(1);
    }
}

// Does not return, since RaiseInvalidDIB throws; the checks in the loaders rely on that and carry
// on without an else.
void ReadFail() { RaiseInvalidDIB(); }

}  // namespace

// ---- bitmap files

void LoadBMP(TDIB& Bitmap, const uint8_t* Data, size_t Size) {
    // 26 bytes are the file header plus the smaller info header, enough to read the header size at
    // offset 14. The larger header is checked against avail before its fields are read.
    if (!Data || Size < 14 + 12 || Data[0] != 'B' || Data[1] != 'M') ReadFail();
    const uint32_t offBits = U32(Data + 10);
    const uint8_t* h = Data + 14;
    const size_t avail = Size - 14;
    const uint32_t hs = U32(h);
    if (hs != 12 && hs != 40) ReadFail();
    if (avail < hs) ReadFail();
    int64_t w, hgt;
    int bc;
    uint32_t comp = 0, clrUsed = 0;
    if (hs == 12) {
        w = U16(h + 4), hgt = int16_t(U16(h + 6)), bc = U16(h + 10);
    } else {
        w = int32_t(U32(h + 4)), hgt = int32_t(U32(h + 8)), bc = U16(h + 14);
        comp = U32(h + 16), clrUsed = U32(h + 32);
    }
    if (comp > 3) ReadFail();
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) ReadFail();
    if ((comp == 1 && bc != 8) || (comp == 2 && bc != 4) || (comp == 3 && bc != 16 && bc != 32)) ReadFail();
    const bool topDown = hgt < 0;
    // Run-length data is expanded from the bottom row up, so a negative height is refused for it.
    if (topDown && (comp == 1 || comp == 2)) ReadFail();
    hgt = topDown ? -hgt : hgt;
    if (!SizeAcceptable(w, hgt)) ReadFail();
    size_t at = 14 + hs;
    TChannelFormat format = DefaultChannelFormat(bc);
    if (comp == 3) {
        if (at + 12 > Size) ReadFail();
        const uint32_t r = U32(Data + at), g = U32(Data + at + 4), b = U32(Data + at + 8);
        at += 12;
        // Masks that are all zero leave the default format for this bit count in place.
        if (r | g | b) format = ChannelFormatOfMasks(r, g, b);
    }
    uint8_t table[256 * 4] = {};
    if (clrUsed > 256) ReadFail();
    // A count of zero means a full table for indexed pictures, 16 entries at 4 bits for example.
    // Above 8 bits only a declared table exists, but its bytes still have to be stepped over to
    // reach the pixels.
    const int entries = bc <= 8 ? (clrUsed ? int(clrUsed) : 1 << bc) : int(clrUsed);
    const int entrySize = hs == 12 ? 3 : 4;
    if (entries > 256 || at + size_t(entries) * entrySize > Size) ReadFail();
    for (int i = 0; i < entries; ++i) {
        // The short header stores 3-byte entries and the long one 4-byte entries; both become
        // blue, green, red, 0. Entries the file lacks stay black from the initialiser.
        std::memcpy(table + 4 * i, Data + at + size_t(i) * entrySize, 3);
        table[4 * i + 3] = 0;
    }
    at += size_t(entries) * entrySize;
    // The stated pixel offset is used only when it lies behind the headers and table and inside
    // the data; otherwise the pixels are taken to follow the table directly.
    if (offBits >= at && offBits < Size) at = offBits;
    TImageHolder img;
    img.Image = TDIBSharedImage::Make(int32_t(w), int32_t(hgt), bc, format, table, true);
    TDIBSharedImage& I = *img.Image;
    if (comp == 1 || comp == 2) {
        // Make leaves the pixels undefined, and run-length data may skip some, so those become
        // index 0.
        std::memset(I.PixelBuffer, 0, size_t(I.ImageSize));
        ExpandRLE(Data + at, Size - at, comp == 2, I);
    } else {
        const int64_t stride = I.Stride;
        // The file's row length is taken to be the image's Stride, so all rows must be present
        // before the first is copied. Throwing here releases the new image through the holder.
        if (at > Size || int64_t(Size - at) < stride * hgt) ReadFail();
        for (int64_t y = 0; y < hgt; ++y) {
            const int64_t row = topDown ? y : hgt - 1 - y;
            std::memcpy(I.PixelBuffer + y * stride, Data + at + row * stride, size_t(stride));
        }
    }
    Bitmap.TakeLoadedImage(img.Take(), 96);
}

// Writes the 14-byte file header, the 40-byte info header, optional masks, the colour table and
// then the rows, the order LoadBMP reads. An empty image gives an empty vector.
std::vector<uint8_t> SaveBMP(const TDIB& Bitmap) {
    const TDIBSharedImage& I = *Bitmap.SharedImage;
    std::vector<uint8_t> out;
    if (I.IsEmpty()) return out;
    // 16-bit pictures always carry their masks; 32-bit ones only when their channels differ from
    // the default 8-8-8 layout.
    const bool fields = I.BitCount == 16 || (I.BitCount == 32 && I.ChannelFormat != TChannelFormat{});
    const uint32_t tableBytes = uint32_t(I.ColorCount) * 4;
    // For example 54 for 24 bits without a table, and 54 + 1024 = 1078 for 8 bits with 256
    // colours.
    const uint32_t off = 14 + 40 + (fields ? 12 : 0) + tableBytes;
    out.reserve(off + size_t(I.ImageSize));
    out.push_back('B'), out.push_back('M');
    Put32(out, off + uint32_t(I.ImageSize));
    Put32(out, 0);
    Put32(out, off);
    Put32(out, 40);
    Put32(out, uint32_t(I.Width));
    Put32(out, uint32_t(I.Height));  // bottom-up, as every reader expects
    Put16(out, 1);
    Put16(out, uint32_t(I.BitCount));
    Put32(out, fields ? 3 : 0);
    Put32(out, uint32_t(I.ImageSize));
    const uint32_t ppm = uint32_t(Round(Bitmap.Resolution * PixelsPerMetrePerInch));
    Put32(out, ppm);
    Put32(out, ppm);
    Put32(out, uint32_t(I.ColorCount));
    Put32(out, 0);
    if (fields) {
        Put32(out, I.ChannelFormat.RedMask);
        Put32(out, I.ChannelFormat.GreenMask);
        Put32(out, I.ChannelFormat.BlueMask);
    }
    out.insert(out.end(), I.ColorTable, I.ColorTable + tableBytes);
    for (int32_t y = I.Height - 1; y >= 0; --y) {
        const uint8_t* row = I.PixelBuffer + y * I.Stride;
        out.insert(out.end(), row, row + I.Stride);
    }
    return out;
}

// ---- PNG

namespace {

struct TPNGSource {
    const uint8_t* Data = nullptr;
    size_t Size = 0, At = 0;
};

void PNGRead(png_structp Png, png_bytep Out, png_size_t Count) {
    auto* s = static_cast<TPNGSource*>(png_get_io_ptr(Png));
    // At never passes Size, so the subtraction cannot wrap. png_error does not return, so the copy
    // below stays inside the data.
    if (Count > s->Size - s->At) png_error(Png, "truncated");
    std::memcpy(Out, s->Data + s->At, Count);
    s->At += Count;
}

// libpng requires that an error handler never returns; this one jumps to the setjmp point of
// DecodePNG or EncodePNG, which clean up and return false.
void PNGError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void PNGWarning(png_structp, png_const_charp) {}

void PNGWrite(png_structp Png, png_bytep In, png_size_t Count) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
    v->insert(v->end(), In, In + Count);
}
// The vector needs no flushing, but libpng would put its own stdio flush in place of a null
// pointer and treat the vector as a FILE.
void PNGFlush(png_structp) {}

// What the decoder found; the pixels already in the layout of the target image.
struct TPNGResult {
    uint32_t Width = 0, Height = 0;
    bool Alpha = false;
    int32_t Resolution = 96;
    std::vector<uint8_t> Pixels;  // rows of Width × (Alpha ? 4 : 3) bytes, blue first
};

// The libpng part, free of C++ objects whose destructors a long jump could skip: everything it
// touches lives in the caller's frame. False on any libpng error.
bool DecodePNG(TPNGSource* Source, TPNGResult* Out, std::vector<png_bytep>* Rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Any libpng error from here on, including the png_error calls below, lands in this branch,
    // which frees both structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, MaxSide, MaxSide);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_set_read_fn(png, Source, PNGRead);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // The user limits bound only each side; this also bounds the area before any pixel memory is
    // taken.
    if (!SizeAcceptable(w, h)) png_error(png, "size");
    Out->Width = w, Out->Height = h;
    // Alpha is kept only for 8-bit channels; a 16-bit picture with alpha loses it below and
    // becomes 24-bit.
    Out->Alpha = depth == 8 && (type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_GRAY_ALPHA);
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    // 11811 pixels per metre become 300; 2835 would be 72 and is raised to 96. Only the horizontal
    // value is used, and without a metre unit the default stays.
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER)
        Out->Resolution = std::max(96, int32_t(std::min<double>(Round(xppm / PixelsPerMetrePerInch), 1 << 20)));
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Also removes the alpha channel that expanding a palette with transparency entries adds,
    // which would otherwise break the expected row length.
    if (!Out->Alpha) png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transformation calls above: only then does png_get_rowbytes report the
    // converted layout.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t expect = size_t(w) * (Out->Alpha ? 4 : 3);
    // libpng writes whole rows through the pointers set below, so a different row length would
    // overrun Pixels.
    if (rowBytes != expect) png_error(png, "layout");
    Out->Pixels.resize(expect * h);
    Rows->resize(h);
    // The pointers are taken after the resize, since Pixels must not move while libpng writes into
    // it.
    for (png_uint_32 y = 0; y < h; ++y) (*Rows)[y] = Out->Pixels.data() + expect * y;
    png_read_image(png, Rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Expects Rgb as tightly packed rows of 3 bytes per pixel, blue first, and Rows already sized to H
// entries. The bytes are appended to Out, which may hold a partial file when the result is false.
bool EncodePNG(const uint8_t* Rgb, uint32_t W, uint32_t H, uint32_t Ppm, std::vector<uint8_t>* Out,
               std::vector<png_bytep>* Rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, Out, PNGWrite, PNGFlush);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, Ppm, Ppm, PNG_RESOLUTION_METER);
    png_set_bgr(png);
    png_write_info(png, info);
    // The cast only satisfies libpng's row pointer type; the pixels are not modified.
    for (uint32_t y = 0; y < H; ++y) (*Rows)[y] = const_cast<uint8_t*>(Rgb) + size_t(W) * 3 * y;
    png_write_image(png, Rows->data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void LoadPNG(TDIB& Bitmap, const uint8_t* Data, size_t Size) {
    if (!Data || Size < 8 || png_sig_cmp(Data, 0, 8) != 0) ReadFail();
    TPNGSource source{Data, Size, 0};
    TPNGResult result;
    std::vector<png_bytep> rows;
    if (!DecodePNG(&source, &result, &rows)) ReadFail();
    const int n = result.Alpha ? 4 : 3;
    TImageHolder img;
    img.Image =
        TDIBSharedImage::Make(int32_t(result.Width), int32_t(result.Height), n * 8, TChannelFormat{}, nullptr, true);
    TDIBSharedImage& I = *img.Image;
    // The decoder's rows are packed without padding, while the image's rows lie Stride bytes
    // apart, so they are copied one by one.
    for (uint32_t y = 0; y < result.Height; ++y)
        std::memcpy(I.PixelBuffer + y * I.Stride, result.Pixels.data() + size_t(y) * result.Width * n,
                    size_t(result.Width) * n);
    if (result.Alpha && Bitmap.PremultiplyOnLoad) Premultiply(I);
    Bitmap.TakeLoadedImage(img.Take(), result.Resolution);
}

std::vector<uint8_t> SavePNG(const TDIB& Bitmap) {
    const TDIBSharedImage& I = *Bitmap.SharedImage;
    if (I.IsEmpty()) return {};
    const uint32_t w = uint32_t(I.Width), h = uint32_t(I.Height);
    std::vector<uint8_t> rgb(size_t(w) * 3 * h);
    const platform::TPixelSurface s = I.Surface();
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* d = rgb.data() + size_t(w) * 3 * y;
        const uint8_t* row = I.PixelBuffer + y * I.Stride;
        for (uint32_t x = 0; x < w; ++x, d += 3) {
            // These depths already hold blue, green and red in their first three bytes; a fourth
            // is left out. Other depths go through the surface's colour lookup, whose low byte is
            // stored first as blue.
            if (I.BitCount == 24 || I.BitCount == 32) {
                std::memcpy(d, row + x * (I.BitCount / 8), 3);
            } else {
                const uint32_t c = platform::SurfacePixelColor(s, int32_t(x), int32_t(y));
                d[0] = uint8_t(c), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c >> 16);
            }
        }
    }
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(h);
    const uint32_t ppm = uint32_t(Round(Bitmap.Resolution * PixelsPerMetrePerInch));
    // An encoder failure is reported as EOutOfResources, unlike the loaders' invalid-data error.
    if (!EncodePNG(rgb.data(), w, h, ppm, &out, &rows)) RaiseCannotBeMade();
    return out;
}

// ---- TGA

void LoadTGA(TDIB& Bitmap, const uint8_t* Data, size_t Size) {
    if (!Data || Size < 18) ReadFail();
    const int idLength = Data[0], mapType = Data[1], imageType = Data[2];
    const int mapLength = U16(Data + 5), mapEntryBits = Data[7];
    const int w = U16(Data + 12), h = U16(Data + 14), depth = Data[16], desc = Data[17];
    if (imageType != 2 || (depth != 24 && depth != 32) || mapType > 1) ReadFail();
    if (!SizeAcceptable(w, h)) ReadFail();
    size_t at = 18 + size_t(idLength);
    // A true-colour picture may still carry a colour map, which is skipped: 256 entries of 24 bits
    // take 768 bytes, and 15-bit entries round up to 2 bytes each.
    if (mapType == 1) at += size_t(mapLength) * ((mapEntryBits + 7) / 8);
    const int n = depth / 8;
    const size_t rowBytes = size_t(w) * n;
    // Dividing the remaining bytes by the row length avoids a product that could overflow; w is at
    // least 1 here, so the divisor is not zero.
    if (at > Size || (Size - at) / rowBytes < size_t(h)) ReadFail();
    TImageHolder img;
    img.Image = TDIBSharedImage::Make(w, h, depth, TChannelFormat{}, nullptr, true);
    TDIBSharedImage& I = *img.Image;
    const bool topDown = desc & 0x20, rightToLeft = desc & 0x10;
    // The low four descriptor bits count the alpha bits. At zero the fourth byte carries no alpha,
    // so the loop below sets it to 255 and premultiplying is skipped.
    const bool alpha = depth == 32 && (desc & 15) != 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = Data + at + size_t(topDown ? y : h - 1 - y) * rowBytes;
        uint8_t* dst = I.PixelBuffer + y * I.Stride;
        if (!rightToLeft) std::memcpy(dst, src, rowBytes);
        else
            for (int x = 0; x < w; ++x) std::memcpy(dst + size_t(x) * n, src + size_t(w - 1 - x) * n, size_t(n));
        if (depth == 32 && !alpha)
            for (int x = 0; x < w; ++x) dst[4 * x + 3] = 255;
    }
    if (alpha && Bitmap.PremultiplyOnLoad) Premultiply(I);
    Bitmap.TakeLoadedImage(img.Take(), 96);
}

// ---- by file name

std::vector<uint8_t> ReadWholeFile(const std::string& FileName) {
    std::ifstream f(FileName, std::ios::binary);
    if (!f) throw EInvalidGraphic("Cannot open file \"" + FileName + "\"");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

namespace {

// Returns the extension with its dot, or an empty string. A dot before the last separator belongs
// to a folder: "set.v2/knob" gives "", "knob.png" gives ".PNG".
std::string UpperExtension(const std::string& FileName) {
    const size_t dot = FileName.find_last_of('.');
    const size_t sep = FileName.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
    std::string e = FileName.substr(dot);
    for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

// A known extension decides alone: a PNG named ".bmp" goes to LoadBMP and is refused. TGA has no
// signature tested here, so it is reached only by its extension.
void LoadDIBFile(TDIB& Bitmap, const std::string& FileName) {
    const std::vector<uint8_t> data = ReadWholeFile(FileName);
    const std::string ext = UpperExtension(FileName);
    if (ext == ".BMP" || ext == ".DIB") return LoadBMP(Bitmap, data.data(), data.size());
    if (ext == ".PNG") return LoadPNG(Bitmap, data.data(), data.size());
    if (ext == ".TGA") return LoadTGA(Bitmap, data.data(), data.size());
    // No picture class to ask here: recognise what the readers know by its signature.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return LoadBMP(Bitmap, data.data(), data.size());
    if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) return LoadPNG(Bitmap, data.data(), data.size());
    RaiseInvalidDIB();
}

void SaveDIBFile(const TDIB& Bitmap, const std::string& FileName) {
    // Encoded before the file is opened, so an exception while encoding leaves an existing file
    // untouched.
    const std::vector<uint8_t> data = UpperExtension(FileName) == ".PNG" ? SavePNG(Bitmap) : SaveBMP(Bitmap);
    std::ofstream f(FileName, std::ios::binary | std::ios::trunc);
    if (!f) throw EInvalidGraphic("Cannot create file \"" + FileName + "\"");
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!f) throw EInvalidGraphic("Cannot write file \"" + FileName + "\"");
}

}  // namespace graphics
