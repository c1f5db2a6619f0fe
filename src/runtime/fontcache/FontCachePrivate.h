#pragma once
// Inside the font-cache library: the shared FreeType state, the coverage images and their filters,
// and the blend into 32-bit premultiplied memory. Sections: FontCache.cpp (entry points, files,
// statistics), FontCache_Font.cpp (font object, glyph cache, layout), FontCache_Filters.cpp,
// FontCache_Blend.cpp.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/fontcache/FontCache.h"

typedef struct FT_LibraryRec_* FT_Library;

namespace fontcache {

// ---- shared state (FontCache.cpp)

// The bytes of one font file, shared by every font object made from that path.
struct TFontFile {
    std::string Path;
    std::vector<uint8_t> Bytes;
};

// FreeType allows one library across threads when face creation and destruction are serialised;
// every FT_New_Memory_Face and FT_Done_Face runs under this lock.
struct TLibraryLock {
    std::unique_lock<std::mutex> Guard;
    FT_Library Library = nullptr;  // nullptr when FreeType could not start
};
TLibraryLock LockLibrary();
// The file's bytes, read once per path while any font object holds them; nullptr when unreadable.
std::shared_ptr<const TFontFile> OpenFontFile(const char* Path);

struct TGlobalStats {
    std::atomic<int32_t> Fonts{0};
    std::atomic<int32_t> Glyphs{0};
    std::atomic<int64_t> CacheBytes{0};
    std::atomic<int64_t> Hits{0}, Misses{0};
    std::atomic<uint32_t> CleanUpGeneration{0};  // font objects drop their images when it moves
};
TGlobalStats& Stats();

// ---- coverage images (FontCache_Filters.cpp)

// 8-bit coverage, Width bytes a row. Left is the x of column 0 from the glyph's pen position, Top
// the number of rows above the baseline (row 0 is at baseline - Top).
struct TCoverage {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Data;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    size_t Bytes() const { return Data.size(); }
};

// Where an effect layer takes its colour from.
enum class TEffectColor : uint8_t { None, Black, Text, Contrast };

// What a description's Filter and Sharpness do to every glyph, worked out once per font object.
struct TFilterPlan {
    uint8_t Curve[256] = {};  // coverage -> coverage, applied first
    bool SmoothHalf = false;  // mix half a binomial blur back in
    int32_t BlurRadius = 0;   // binomial passes over the glyph itself
    TEffectColor Effect = TEffectColor::None;
    int32_t EffectRadius = 0;            // binomial passes over the effect layer
    int32_t EffectGain = 256;            // coverage multiplier of the effect layer, 256 = 1
    int32_t EffectDX = 0, EffectDY = 0;  // shadow offset in pixels, right and down
    int32_t EffectOpacity = 0;           // 0..256 of the text's opacity
    bool WholePixels = false;            // glyph positions snap to whole pixels
};
TFilterPlan MakeFilterPlan(const TQFDescription& D);
// Runs the plan on a rasterised glyph; fills Effect when the plan has an effect layer.
void ApplyFilter(const TFilterPlan& Plan, TCoverage& Glyph, TCoverage& Effect);
void BinomialBlur(TCoverage& C, int32_t Passes);  // grows the image by Passes on every side

// ---- blending (FontCache_Blend.cpp)

struct TTarget {
    uint8_t* Bits = nullptr;  // pixel (0, 0)
    int64_t Pitch = 0;
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // drawable pixels: X0 <= x < X1, Y0 <= y < Y1
};

// Coverage to blend weight (0..256) at one opacity: weight = min(256, cov' * Opacity / 256) with
// cov' = cov + cov / 128 (so 255 maps to 256).
struct TWeightTable {
    uint16_t W[256] = {};
    void Set(int32_t Opacity);
};

// Source-over of Color (0xRRGGBB, alpha ignored) weighted per pixel, premultiplied:
// d = (c * w + d * (256 - w)) >> 8 for blue, green, red, and (255 * w + a * (256 - w)) >> 8 for alpha.
void BlendCoverage(const TTarget& T, const TCoverage& C, int32_t X, int32_t Y, uint32_t Color,
                   const TWeightTable& Weights);
void BlendCoverageScalar(const TTarget& T, const TCoverage& C, int32_t X, int32_t Y, uint32_t Color,
                         const TWeightTable& Weights);
// A solid span of rows (accelerator underlines): full coverage over [X0, X1) x [Y0, Y1).
void BlendSolid(const TTarget& T, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color,
                const TWeightTable& Weights);

// ---- font objects (FontCache_Font.cpp)

TCacheFont* MakeFont(const char* FileName, const TQFDescription* Description);

}  // namespace fontcache
