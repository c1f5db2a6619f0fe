#pragma once
// Pictures for tests, and PNG files read and written with the system's libpng, so that nothing of
// the code under test decodes what that code wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Straight-alpha 8-bit pixels, R, G, B, A, rows top to bottom without padding.
struct TImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;

    TImage() = default;
    TImage(int W, int H, uint32_t Fill = 0xFF000000);  // Fill as 0xAARRGGBB

    uint8_t* At(int X, int Y) { return &Rgba[(size_t(Y) * size_t(Width) + size_t(X)) * 4]; }
    const uint8_t* At(int X, int Y) const { return &Rgba[(size_t(Y) * size_t(Width) + size_t(X)) * 4]; }
    uint32_t Argb(int X, int Y) const;
    void SetArgb(int X, int Y, uint32_t Color);
};

// The picture as decoded (expanded to 8-bit RGBA, alpha 255 where the file has none) and the
// form the file's header gave.
struct TPng : TImage {
    uint8_t BitDepth = 0, ColorType = 0, Interlace = 0;  // PNG header fields: colour type 2 RGB, 6 RGBA
};

// False with a reason in Error for anything libpng does not accept (bad signature, CRC, data).
bool ReadPng(const std::string& Bytes, TPng& Out, std::string* Error = nullptr);
bool ReadPngFile(const std::string& Path, TPng& Out, std::string* Error = nullptr);

// 8-bit RGB, or RGBA when Alpha is set. False when the file cannot be written.
bool WritePng(const std::string& Path, const TImage& Image, bool Alpha = false);

}  // namespace testsupport
