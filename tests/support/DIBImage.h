#pragma once
// A bitmap's pixels as a test picture: 24-bit pixels become opaque, 32-bit ones keep their bytes
// as stored (premultiplied where the bitmap has alpha). For test programs that link the bitmap layer.
#include "graphics/DIBmp.h"
#include "support/Png.h"

namespace testsupport {

inline TImage ImageOf(const graphics::TDIB& D) {
    TImage image(D.Width, D.Height);
    const int n = D.BitCount / 8;
    for (int y = 0; y < D.Height; ++y) {
        const uint8_t* row = D.SharedImage->PixelBuffer + int64_t(y) * D.Stride;
        for (int x = 0; x < D.Width; ++x) {
            const uint8_t* p = row + x * n;
            uint8_t* q = image.At(x, y);
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = n == 4 ? p[3] : 255;
        }
    }
    return image;
}

}  // namespace testsupport
