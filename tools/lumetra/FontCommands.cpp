// lumetra fonts and lumetra text: the kit's font alias table as resolved on this machine, and a
// line of text drawn through the kit's fonts into a PNG file.
#include <array>
#include <charconv>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "Args.h"
#include "PngWriter.h"
#include "Json.h"
#include "Commands.h"
#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "platform/SharedLibrary.h"
#include "platform/TextConv.h"
#include "uikit/QuickFont.h"

#include <zlib.h>

namespace lumetra {

const char* const FontsHelp =
    "usage: lumetra fonts\n\n"
    "Loads the font alias table and prints one JSON object per alias, in the table's order:\n"
    "  {\"Name\": S, \"Requested\": S, \"FileName\": S, \"Height\": N, \"LineHeight\": N, \"Found\": B}\n"
    "Requested is the file name the alias asks for; FileName the font file it resolved to: that\n"
    "file in a font folder or, when none has it, the installed face of the same kind that\n"
    "fontconfig ranks closest (a sans for tahoma, a monospaced face for the console fonts, a symbol\n"
    "font for the web symbols), else the last path tried. Height is the alias's character height in\n"
    "pixels, LineHeight the distance between baselines that the font cache reports, Found whether\n"
    "the file exists. Example:\n"
    "  lumetra fonts | grep P_Monospaced\n";

const char* const TextHelp =
    "usage: lumetra text TEXT --font NAME [--height H] [--flags N] [--color 0xAARRGGBB]\n"
    "                   [--size WxH] [--scale S] --out OUT.png\n\n"
    "Draws TEXT (UTF-8; invalid bytes become U+FFFD) once through the kit's fonts into a 32-bit\n"
    "bitmap that starts transparent, and writes it as an 8-bit RGBA PNG with straight alpha.\n\n"
    "  --font NAME    an alias such as P_Normal (any case), an installed face such as \"Arial\", a\n"
    "                 font file name or a path; a name that resolves to no file is an error\n"
    "  --height H     character height in pixels, |H| clamped to 1..1000 (default: the alias's\n"
    "                 height, 16 for any other font)\n"
    "  --scale S      multiplies the height (S > 0; default 1); --size is not scaled\n"
    "  --flags N      layout flags, unsigned 32-bit, decimal or 0x hex (default 0): 0x1 right,\n"
    "                 0x2 horizontal centre, 0x10 bottom, 0x18 vertical centre, 0x40 end ellipsis\n"
    "  --color C      text colour 0xAARRGGBB (default 0xFF000000)\n"
    "  --size WxH     bitmap size, 1..16384 each (default: the text's laid-out box, grown where the\n"
    "                 ink reaches past it so that one clear pixel surrounds all the ink; text that\n"
    "                 needs more than 16384 pixels either way is an error)\n"
    "  --out OUT.png  the file to write (compressed at zlib's best level)\n\n"
    "A font file that cannot be read as a font is an error. Example:\n"
    "  lumetra text \"-6 dB\" --font P_LargeBold --scale 2 --out label.png\n";

namespace {

constexpr int64_t MaxSide = 16384;

// Starts the font unit unless the library start-up did already; stops it again only then.
struct TFontsSession {
    bool Owned = !uikit::QuickFontsInitialized();
    TFontsSession() { uikit::InitQuickFonts(); }
    ~TFontsSession() {
        if (Owned) uikit::FinalizeQuickFonts();
    }
};

// ---- PNG writing --------------------------------------------------------------------------------------

// Straight alpha from premultiplied pixels. Premultiplying loses colour precision where coverage
// is low, so a pixel that agrees with the ink colour at its coverage (within the rounding of one
// step) is given the ink colour itself; any other pixel (a shadow, a glow) is divided out.
void StraightRow(const uint8_t* Bgra, int32_t Width, uint32_t InkColor, uint8_t* Rgba) {
    const int ink[3] = {int(InkColor >> 16 & 255), int(InkColor >> 8 & 255), int(InkColor & 255)};
    for (int32_t x = 0; x < Width; ++x, Bgra += 4, Rgba += 4) {
        const int a = Bgra[3];
        const int p[3] = {Bgra[2], Bgra[1], Bgra[0]};
        Rgba[3] = uint8_t(a);
        if (a == 0) {
            Rgba[0] = Rgba[1] = Rgba[2] = 0;
            continue;
        }
        bool isInk = true;
        for (int k = 0; k < 3; ++k) isInk = isInk && std::fabs(p[k] - ink[k] * a / 255.0) <= 1.0 + 1e-9;
        for (int k = 0; k < 3; ++k)
            Rgba[k] = isInk ? uint8_t(ink[k]) : uint8_t(std::min(255, (p[k] * 255 + a / 2) / a));
    }
}

void SavePngFile(const std::string& Path, const graphics::TDIB& Bitmap, const graphics::TRect& Area,
                 uint32_t InkColor) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "wb"), std::fclose);
    if (!f) throw EUsage("cannot write " + Path + ": " + std::strerror(errno));
    // Filter 0 on every row: text on transparency is runs of equal bytes, which the other filters
    // only break up.
    const int32_t width = Area.Right - Area.Left;
    TPngWriter(f.get(), Path, Z_BEST_COMPRESSION)
        .Write(width, Area.Bottom - Area.Top, 4, TPngWriter::FilterNone, [&](int32_t Y, uint8_t* Rgba) {
            StraightRow(Bitmap.PixelPtr(Area.Left, Area.Top + Y), width, InkColor, Rgba);
        });
    if (std::fclose(f.release()) != 0) throw EUsage("cannot write " + Path);
}

// ---- argument helpers ---------------------------------------------------------------------------------

std::pair<int32_t, int32_t> ParseSize(std::string_view Text) {
    const size_t x = Text.find_first_of("xX");
    if (x == std::string_view::npos || x == 0 || x + 1 >= Text.size())
        throw EUsage("--size: expected WxH, got \"" + std::string(Text) + "\"");
    return {int32_t(ParseInteger(Text.substr(0, x), 1, MaxSide, "--size")),
            int32_t(ParseInteger(Text.substr(x + 1), 1, MaxSide, "--size"))};
}

// ---- picture boxes -------------------------------------------------------------------------------------

// A box of pixels in 64 bits: text far out of range must not wrap before it is refused.
struct TBox {
    int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t Width() const { return Right - Left; }
    int64_t Height() const { return Bottom - Top; }
};
TBox Union(const TBox& A, const TBox& B) {
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}
TBox Intersect(const TBox& A, const TBox& B) {
    return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}
TBox Grown(const TBox& B, int64_t By) { return {B.Left - By, B.Top - By, B.Right + By, B.Bottom + By}; }

void ClearBitmap(graphics::TDIB& Dib) {
    for (int32_t y = 0; y < Dib.Height; ++y) std::memset(Dib.ScanLine(y), 0, size_t(Dib.Width) * 4);
}

// The box of the pixels whose alpha is not 0; none for a picture without ink.
std::optional<TBox> InkOf(const graphics::TDIB& Dib) {
    TBox box{Dib.Width, Dib.Height, 0, 0};
    for (int32_t y = 0; y < Dib.Height; ++y) {
        const uint8_t* row = Dib.PixelPtr(0, y);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < Dib.Width; ++x)
            if (row[4 * x + 3]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        box.Left = std::min<int64_t>(box.Left, first), box.Right = std::max<int64_t>(box.Right, last + 1);
        box.Top = std::min<int64_t>(box.Top, y), box.Bottom = y + 1;
    }
    if (box.Right <= box.Left) return std::nullopt;
    return box;
}

}  // namespace

int RunFonts(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    while (!args.Done()) {
        const std::string item = args.Next();
        if (item == "--verbose") continue;
        throw EUsage((item.rfind("--", 0) == 0 ? "unknown option " : "unexpected argument ") + item);
    }
    TFontsSession session;
    std::string out;
    for (const std::unique_ptr<uikit::TQuickFont>& alias : uikit::FontAliases) {
        const std::string file = platform::Utf16ToUtf8(alias->FileName());
        out += "{\"Name\": ";
        AppendJsonString(out, alias->Name());
        out += ", \"Requested\": ";
        AppendJsonString(out, alias->RequestedFile());
        out += ", \"FileName\": ";
        AppendJsonString(out, file);
        out += ", \"Height\": ";
        AppendJsonFloat(out, alias->Height());
        out += ", \"LineHeight\": ";
        AppendJsonFloat(out, alias->LineHeight());
        out += ", \"Found\": ";
        out += platform::IsExistingFile(file) ? "true" : "false";
        out += "}\n";
    }
    std::fputs(out.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunText(int Argc, char** Argv, int First) {
    std::optional<std::string> text, fontName, outPath;
    std::optional<double> height, scale;
    std::optional<uint32_t> flags, color;
    std::optional<std::pair<int32_t, int32_t>> size;
    TArgs args(Argc, Argv, First);
    auto once = [](auto& Slot, const std::string& Option) {
        if (Slot) throw EUsage(Option + " given twice");
    };
    while (!args.Done()) {
        if (!args.IsOption()) {
            if (text) throw EUsage("unexpected argument \"" + args.Next() + "\" (TEXT is given already)");
            text = args.Next();
            continue;
        }
        const std::string option = args.Next();
        if (option == "--verbose") continue;
        if (option == "--font") {
            once(fontName, option), fontName = args.Value(option);
        } else if (option == "--height") {
            once(height, option), height = ParseNumber(args.Value(option), option);
        } else if (option == "--scale") {
            once(scale, option), scale = ParseNumber(args.Value(option), option);
            if (!(*scale > 0)) throw EUsage("--scale: must be greater than 0");
        } else if (option == "--flags") {
            once(flags, option), flags = uint32_t(ParseInteger(args.Value(option), 0, UINT32_MAX, option));
        } else if (option == "--color") {
            once(color, option), color = uint32_t(ParseInteger(args.Value(option), 0, UINT32_MAX, option));
        } else if (option == "--size") {
            once(size, option), size = ParseSize(args.Value(option));
        } else if (option == "--out") {
            once(outPath, option), outPath = args.Value(option);
        } else {
            throw EUsage("unknown option " + option);
        }
    }
    if (!text) throw EUsage("TEXT is missing (lumetra text --help)");
    if (!fontName) throw EUsage("--font is missing");
    if (!outPath) throw EUsage("--out is missing");

    TFontsSession session;
    const std::u16string text16 = platform::Utf8ToUtf16(*text);
    uikit::TQuickFont font;
    font.SetName(*fontName);
    const std::string file = platform::Utf16ToUtf8(font.FileName());
    if (!platform::IsExistingFile(file))
        throw EUsage("--font " + *fontName + ": no font file found (last tried " + file + ")");
    if (height) font.SetHeight(float(*height));
    if (scale) font.SetHeight(float(double(font.Height()) * *scale));
    // Without the cache library nothing can be read at all; the start-up has said so.
    if (uikit::FontCacheLoaded() && !font.FaceLoaded())
        throw EUsage("--font " + *fontName + ": " + file + " is not a font file that can be read");
    const uint32_t layout = flags.value_or(0);
    const uint32_t ink = color.value_or(0xFF000000u);

    // Opened before drawing, once every check has passed: a folder that does not exist fails
    // before the work, and a refused text leaves no file behind.
    auto probeOut = [&outPath] {
        std::unique_ptr<FILE, int (*)(FILE*)> probe(std::fopen(outPath->c_str(), "wb"), std::fclose);
        if (!probe) throw EUsage("cannot write " + *outPath + ": " + std::strerror(errno));
    };

    if (size) {
        probeOut();
        graphics::TDIB dib(size->first, size->second, 32);
        ClearBitmap(dib);
        graphics::TRect r{0, 0, dib.Width, dib.Height};
        if (!text16.empty()) dib.DrawText(&font, text16, r, layout, ink, 256);
        SavePngFile(*outPath, dib, {0, 0, dib.Width, dib.Height}, ink);
        return 0;
    }

    // The default picture holds the laid-out box and every pixel of ink with a clear pixel around
    // it: slant, weight, accents and the filters' halos reach past the laid-out box.
    int32_t w = 0, h = 0;
    font.Measure(text16, layout, w, h);
    w = std::max(w, 1), h = std::max(h, 1);
    const TBox laid{0, 0, w, h};
    auto refuseOver = [](const TBox& Needed) {
        if (Needed.Width() <= MaxSide && Needed.Height() <= MaxSide) return;
        throw EUsage("the text needs " + std::to_string(Needed.Width()) + "x" + std::to_string(Needed.Height()) +
                     " pixels, more than the " + std::to_string(MaxSide) +
                     "-pixel limit (a smaller --height, or --size, draws it)");
    };
    refuseOver(laid);                       // before any glyph is rasterised for the ink
    graphics::TRect predicted{0, 0, w, h};  // where the glyph images fall, from the layout alone
    {
        graphics::TDIB scratch(1, 1, 32);
        scratch.DrawText(&font, text16, predicted,
                         layout | graphics::dtMeasureOnly | graphics::dtReportRect | fontcache::qtfReportInk, ink, 256);
    }
    const bool inks = predicted.Right > predicted.Left && predicted.Bottom > predicted.Top;
    const TBox inkBox{predicted.Left, predicted.Top, predicted.Right, predicted.Bottom};
    refuseOver(inks ? Union(laid, Grown(inkBox, 1)) : laid);
    // One pixel more on every side than the prediction needs, trimmed again below: a sub-pixel
    // position that rounds the other way when the text moves by whole pixels cannot cut the ink.
    const TBox canvas = inks ? Union(laid, Grown(inkBox, 2)) : laid;
    probeOut();
    graphics::TDIB dib(int32_t(canvas.Width()), int32_t(canvas.Height()), 32);
    ClearBitmap(dib);
    const int32_t ox = int32_t(-canvas.Left), oy = int32_t(-canvas.Top);
    graphics::TRect r{ox, oy, ox + w, oy + h};
    if (!text16.empty()) dib.DrawText(&font, text16, r, layout, ink, 256);
    const TBox laidHere{ox, oy, ox + w, oy + h};
    const std::optional<TBox> drawn = InkOf(dib);
    TBox area = drawn ? Union(laidHere, Grown(*drawn, 1)) : laidHere;
    area = Intersect(area, {0, 0, dib.Width, dib.Height});
    SavePngFile(*outPath, dib, {int32_t(area.Left), int32_t(area.Top), int32_t(area.Right), int32_t(area.Bottom)}, ink);
    return 0;
}

}  // namespace lumetra
