/*
 * Moves pictures between PNG bytes and plain pixel memory through libpng. ReadPngFile loads the
 * whole file and hands it to ReadPng, which pulls from those bytes through ReadBytes and fills
 * Out; WritePng goes the other way through a FILE. Reading and writing share Fail, which leaves
 * libpng by jumping back to the setjmp of the running function, so that setjmp has to stand before
 * the libpng calls that report errors this way. A failed read leaves Out empty.
 */
#include "support/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace testsupport {

// The buffer is exactly Width * Height * 4 bytes, 24 for a 3 x 2 picture.
TImage::TImage(int W, int H, uint32_t Fill) : Width(W), Height(H), Rgba(size_t(W) * size_t(H) * 4) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) SetArgb(x, y, Fill);
}

// Bytes 10 20 30 80 (hex) at a pixel come back as 0x80102030: alpha is stored last but sits in the
// top bits. SetArgb is the inverse.
uint32_t TImage::Argb(int X, int Y) const {
    const uint8_t* p = At(X, Y);
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void TImage::SetArgb(int X, int Y, uint32_t Color) {
    uint8_t* p = At(X, Y);
    p[0] = uint8_t(Color >> 16), p[1] = uint8_t(Color >> 8), p[2] = uint8_t(Color), p[3] = uint8_t(Color >> 24);
}

namespace {

// Holds a reference, so the string must outlive the decoding. At stays within Bytes.size(), which
// keeps the subtraction in ReadBytes from wrapping.
struct TSource {
    const std::string& Bytes;
    size_t At = 0;
};

void ReadBytes(png_structp Png, png_bytep Data, png_size_t Length) {
    auto* s = static_cast<TSource*>(png_get_io_ptr(Png));
    if (Length > s->Bytes.size() - s->At) png_error(Png, "file ends early");
    std::memcpy(Data, s->Bytes.data() + s->At, Length);
    s->At += Length;
}

// libpng reports through longjmp; the message is kept for the test's failure text.
void Fail(png_structp Png, png_const_charp Message) {
    // ReadPng registers a string for the message; WritePng registers none, so there the text is
    // dropped.
    if (auto* error = static_cast<std::string*>(png_get_error_ptr(Png))) *error = Message;
    png_longjmp(Png, 1);
}
void Ignore(png_structp, png_const_charp) {}

}  // namespace

bool ReadPng(const std::string& Bytes, TPng& Out, std::string* Error) {
    std::string reason;
    Out = TPng();
    // png_sig_cmp looks at eight bytes, so shorter input is turned away first.
    if (Bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(Bytes.data()), 0, 8) != 0) {
        if (Error) *Error = "not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        if (Error) *Error = "out of memory";
        return false;
    }
    TSource source{Bytes};
    // Declared before setjmp, so that a jump out of libpng does not skip its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (Error) *Error = reason;
        Out = TPng();
        return false;
    }
    png_set_read_fn(png, &source, ReadBytes);
    png_read_info(png, info);
    // Taken before the conversions below are applied, so these fields describe the file and not
    // the decoded rows.
    Out.Width = int(png_get_image_width(png, info));
    Out.Height = int(png_get_image_height(png, info));
    Out.BitDepth = png_get_bit_depth(png, info);
    Out.ColorType = png_get_color_type(png, info);
    Out.Interlace = png_get_interlace_type(png, info);
    // Everything becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    Out.Rgba.resize(size_t(Out.Width) * size_t(Out.Height) * 4);
    rows.resize(size_t(Out.Height));
    for (int y = 0; y < Out.Height; ++y) rows[size_t(y)] = Out.At(0, y);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so damage after the pixel data also fails the read.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadPngFile(const std::string& Path, TPng& Out, std::string* Error) {
    std::ifstream f(Path, std::ios::binary);
    if (!f) {
        Out = TPng();
        if (Error) *Error = "cannot open " + Path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ReadPng(bytes, Out, Error);
}

bool WritePng(const std::string& Path, const TImage& Image, bool Alpha) {
    if (Image.Width <= 0 || Image.Height <= 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(Path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int n = Alpha ? 4 : 3;
    std::vector<uint8_t> packed(size_t(Image.Width) * size_t(Image.Height) * size_t(n));
    for (size_t i = 0, o = 0; i < Image.Rgba.size(); i += 4, o += size_t(n))
        std::memcpy(&packed[o], &Image.Rgba[i], size_t(n));
    std::vector<png_bytep> rows(size_t(Image.Height));
    for (int y = 0; y < Image.Height; ++y) rows[size_t(y)] = &packed[size_t(y) * size_t(Image.Width) * size_t(n)];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(Image.Width), png_uint_32(Image.Height), 8,
                 Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result of fclose is lost in the deleter, so buffered data is pushed out here, where a
    // full disk can still turn into false.
    return std::fflush(file.get()) == 0;
}

}  // namespace testsupport
