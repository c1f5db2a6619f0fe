#pragma once
// Shared helpers of the bitmap tests: the DSP library loaded once, a guard that hides its graphics
// entries so the plain fallbacks run, seeded pixel fills and fixture paths.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace dibtest {

inline bool LoadLibraryOnce() {
    static const bool loaded = dsp::LoadDSPLibrary();
    return loaded;
}

// While alive, every graphics entry of the binding is empty.
class THideGraphicsEntries {
public:
    THideGraphicsEntries() {
#define DIB_SAVE(name, result, params) Saved_##name = dsp::name, dsp::name = nullptr;
        DSP_IPP_ENTRIES_GRAPHICS(DIB_SAVE)
#undef DIB_SAVE
    }
    ~THideGraphicsEntries() {
#define DIB_RESTORE(name, result, params) dsp::name = Saved_##name;
        DSP_IPP_ENTRIES_GRAPHICS(DIB_RESTORE)
#undef DIB_RESTORE
    }

private:
#define DIB_FIELD(name, result, params) dsp::T_##name Saved_##name = nullptr;
    DSP_IPP_ENTRIES_GRAPHICS(DIB_FIELD)
#undef DIB_FIELD
};

inline void FillRandom(graphics::TDIB& D, uint32_t Seed) {
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < D.Height; ++y) {
        uint8_t* row = D.SharedImage->PixelBuffer + y * D.Stride;
        for (int64_t i = 0; i < D.Stride; ++i) row[i] = uint8_t(rng());
    }
}

inline std::string FixturePath(const std::string& Name) {
    const char* dir = std::getenv("LUMETRA_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/tests/graphics/fixtures/" + Name;
}

// Pixel at bitmap coordinates (origin ignored) as 0xAARRGGBB or 0x00RRGGBB.
inline uint32_t RawPixel(const graphics::TDIB& D, int32_t X, int32_t Y) {
    const uint8_t* p = D.SharedImage->PixelBuffer + Y * D.Stride + X * (D.BitCount / 8);
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if (D.BitCount == 32) v |= uint32_t(p[3]) << 24;
    return v;
}

inline void SetRawPixel(graphics::TDIB& D, int32_t X, int32_t Y, uint32_t V) {
    uint8_t* p = D.SharedImage->PixelBuffer + Y * D.Stride + X * (D.BitCount / 8);
    for (int k = 0; k < D.BitCount / 8; ++k) p[k] = uint8_t(V >> (8 * k));
}

}  // namespace dibtest
