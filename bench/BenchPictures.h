#pragma once
// Helpers shared by the picture benchmarks: a flat grey bitmap, a fixed noise picture and, with
// Cairo, a Cairo context drawing straight into a bitmap's pixels (premultiplied 0xAARRGGBB words,
// Stride bytes apart).
#include <cstdint>
#include <cstring>
#include <random>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

#ifdef LUMETRA_HAVE_CAIRO
#include <cairo.h>
#endif

namespace benchpictures {

// A 32-bit bitmap of W x H with every byte 0x40, made after the DSP library is loaded.
struct TGreyBitmap {
    TGreyBitmap(int W, int H) : Bitmap((dsp::LoadDSPLibrary(), W), H, 32) {
        std::memset(Bitmap.SharedImage->PixelBuffer, 0x40, size_t(Bitmap.SharedImage->ImageSize));
    }
    graphics::TDIB Bitmap;
};

// Fills a bitmap with a fixed pseudo-random picture (opaque on 32 bits).
inline void FillNoise(graphics::TDIB& D, uint32_t Seed) {
    std::mt19937 rng(Seed);
    for (int y = 0; y < D.Height; ++y) {
        uint8_t* row = D.SharedImage->PixelBuffer + y * D.Stride;
        for (int x = 0; x < D.Width * D.BytesPerPixel; ++x)
            row[x] = D.BytesPerPixel == 4 && x % 4 == 3 ? 255 : uint8_t(rng());
    }
}

#ifdef LUMETRA_HAVE_CAIRO
struct TCairoOn {
    explicit TCairoOn(graphics::TDIB& D)
        : Surface(cairo_image_surface_create_for_data(D.SharedImage->PixelBuffer, CAIRO_FORMAT_ARGB32, D.Width,
                                                      D.Height, int(D.Stride))),
          Cairo(cairo_create(Surface)) {}
    ~TCairoOn() {
        cairo_destroy(Cairo);
        cairo_surface_destroy(Surface);
    }
    TCairoOn(const TCairoOn&) = delete;
    TCairoOn& operator=(const TCairoOn&) = delete;
    cairo_surface_t* Surface = nullptr;  // owned
    cairo_t* Cairo = nullptr;            // owned
};

// A pixel value's red, green and blue as Cairo's source, at Alpha.
inline void SetSource(cairo_t* Cairo, uint32_t Color, double Alpha) {
    cairo_set_source_rgba(Cairo, ((Color >> 16) & 255) / 255.0, ((Color >> 8) & 255) / 255.0, (Color & 255) / 255.0,
                          Alpha);
}

inline void AddStop(cairo_pattern_t* Pattern, double Offset, uint32_t Color, double Alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(Pattern, Offset, ((Color >> 16) & 255) / 255.0, ((Color >> 8) & 255) / 255.0,
                                      (Color & 255) / 255.0, Alpha);
}
#endif

}  // namespace benchpictures
