// A 40-character caption at 11 pixels (the kit's normal text): drawn by a cached font object
// against rasterising the same glyphs with FreeType alone, and measured.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "platform/Locator.h"
#include "runtime/fontcache/FontCache.h"

namespace {

using namespace fontcache;

const char* const FontFile = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
const std::u16string Text = u"Amplification 12.5 dB, scale 440 Hz (LR)";  // 40 characters
constexpr int32_t W = 400, H = 24;

TFontCache_AcquireFont Acquire() {
    // The static's initialiser runs on the first call only, so library loading and symbol lookup
    // stay out of later calls. A null result is kept as well: a failed load is not tried again.
    static TFontCache_AcquireFont entry = [] {
        platform::TLibraryHandle lib = platform::LoadLocatedLibrary("QuickFontCache.dll");
        return lib ? reinterpret_cast<TFontCache_AcquireFont>(platform::LibrarySymbol(lib, "FontCache_AcquireFont"))
                   : nullptr;
    }();
    return entry;
}

// Record holds raw pointers into Pixels and Text, so Pixels must not be resized while a fixture is
// in use. Font stays null when the entry point is not found, and callers check it before
// rendering.
struct TFixture {
    TCacheFont* Font = nullptr;  // released in the destructor
    std::vector<uint32_t> Pixels = std::vector<uint32_t>(size_t(W) * H, 0xFF202020);
    TQFRenderRecord Record;
    explicit TFixture(uint32_t Flags) {
        TQFDescription d;
        d.Height = 11;
        if (TFontCache_AcquireFont acquire = Acquire()) Font = acquire(FontFile, &d);
        Record.Bits = reinterpret_cast<uint8_t*>(Pixels.data());
        // Pitch counts bytes, not pixels: 400 pixels of 4 bytes give 1600 per row.
        Record.Pitch = W * 4, Record.ClipWidth = W, Record.ClipHeight = H;
        Record.Right = W, Record.Bottom = H;
        Record.Text = Text.c_str();
        Record.Color = 0xFFE0E0E0, Record.Opacity = 256, Record.Flags = Flags;
    }
    ~TFixture() {
        if (Font) Font->Release();
    }
};

void DrawCached(benchmark::State& State) {
    TFixture f(0x18);
    if (!f.Font) return State.SkipWithError("QuickFontCache not found");
    f.Font->Render(&f.Record);  // fills the cache
    for (auto _ : State) {
        // Pixels is not cleared between iterations, so each draw lands on the previous one and no
        // refill is timed.
        f.Font->Render(&f.Record);
        benchmark::ClobberMemory();
    }
}

// The same glyphs loaded, hinted and rendered by FreeType each time, with no blending at all.
void DrawCached_Ref(benchmark::State& State) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, FontFile, 0, &face) != 0)
        return State.SkipWithError("FreeType cannot open the font");
    // Sizes are in 1/64 point; at 72 dpi a point is one pixel, so 11 * 64 = 704 asks for 11 pixels
    // per em.
    FT_Set_Char_Size(face, 11 * 64, 11 * 64, 72, 72);
    for (auto _ : State) {
        for (char16_t c : Text) {
            // Each load replaces the contents of the face's single glyph slot, so a glyph must be
            // rendered before the next is loaded.
            FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    // The face goes first, because closing the library also destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

void Measure(benchmark::State& State) {
    TFixture f(0x18 | qtfMeasureOnly | qtfReportRect);
    if (!f.Font) return State.SkipWithError("QuickFontCache not found");
    for (auto _ : State) {
        // Render may write the measured rectangle back here, so the full bounds are restored
        // before each call.
        f.Record.Left = 0, f.Record.Top = 0, f.Record.Right = W, f.Record.Bottom = H;
        f.Font->Render(&f.Record);
        benchmark::DoNotOptimize(f.Record.Right);
    }
}

}  // namespace

BENCHMARK(DrawCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCached_Ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(Measure)->Unit(benchmark::kMicrosecond);
