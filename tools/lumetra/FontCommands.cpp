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

#include "Args.h"
#include "Json.h"
#include "Commands.h"
#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "platform/SharedLibrary.h"
#include "platform/TextConv.h"
#include "uikit/QuickFont.h"

namespace lumetra {

const char* const FontsHelp =
    "usage: lumetra fonts\n\n"
    "Loads the font alias table and prints one JSON object per alias, in the table's order:\n"
    "  {\"Name\": S, \"FileName\": S, \"Height\": N, \"LineHeight\": N, \"Found\": B}\n"
    "FileName is the font file the alias resolved to (the last path tried when no font folder has\n"
    "it), Height the alias's character height in pixels, LineHeight the distance between baselines\n"
    "that the font cache reports, Found whether the file exists.\n";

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
    "  --size WxH     bitmap size, 1..16384 each (default: the text's measured size, at least 1x1)\n"
    "  --out OUT.png  the file to write\n";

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

// An 8-bit RGBA PNG, not interlaced, its image data in stored (uncompressed) deflate blocks: the
// tool needs no compressor, and any PNG reader takes it. Written as it goes, so a picture of a
// gigabyte is never held twice.
class TPngWriter {
public:
    TPngWriter(FILE* File, std::string Path) : Out(File), Path(std::move(Path)) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            CrcTable[n] = c;
        }
    }

    void Write(const graphics::TDIB& Bitmap, uint32_t InkColor);

private:
    void Bytes(const void* Data, size_t Size) {
        if (Size && std::fwrite(Data, 1, Size, Out) != Size) throw EUsage("cannot write " + Path);
    }
    void U32(uint32_t V) {
        const uint8_t b[4] = {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)};
        Bytes(b, 4);
    }
    uint32_t Crc(uint32_t C, const uint8_t* Data, size_t Size) const {
        for (size_t i = 0; i < Size; ++i) C = CrcTable[(C ^ Data[i]) & 255] ^ (C >> 8);
        return C;
    }
    void Chunk(const char* Type, const uint8_t* Data, size_t Size) {
        U32(uint32_t(Size));
        Bytes(Type, 4);
        Bytes(Data, Size);
        uint32_t c = Crc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(Type), 4);
        c = Crc(c, Data, Size);
        U32(c ^ 0xFFFFFFFFu);
    }
    // Collects the zlib stream and sends it out in IDAT chunks of ChunkSize bytes.
    void Stream(const uint8_t* Data, size_t Size) {
        while (Size) {
            const size_t n = std::min(Size, ChunkSize - Pending.size());
            Pending.insert(Pending.end(), Data, Data + n);
            Data += n, Size -= n;
            if (Pending.size() == ChunkSize) Flush();
        }
    }
    void Flush() {
        if (!Pending.empty()) Chunk("IDAT", Pending.data(), Pending.size());
        Pending.clear();
    }

    static constexpr size_t ChunkSize = size_t(1) << 20;
    FILE* Out = nullptr;
    std::string Path;
    std::array<uint32_t, 256> CrcTable{};
    std::vector<uint8_t> Pending;
};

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

void TPngWriter::Write(const graphics::TDIB& Bitmap, uint32_t InkColor) {
    const int32_t Width = Bitmap.Width, Height = Bitmap.Height;
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes(signature, sizeof signature);
    const uint8_t header[13] = {uint8_t(Width >> 24), uint8_t(Width >> 16), uint8_t(Width >> 8), uint8_t(Width),
                                uint8_t(Height >> 24), uint8_t(Height >> 16), uint8_t(Height >> 8), uint8_t(Height),
                                8, 6, 0, 0, 0};   // 8 bits, RGBA, deflate, filter 0, no interlace
    Chunk("IHDR", header, sizeof header);

    const uint8_t zlibHeader[2] = {0x78, 0x01};
    Stream(zlibHeader, 2);
    // The filtered image: each row a filter byte 0 and its pixels, split into stored blocks of at
    // most 65535 bytes.
    const uint64_t rowBytes = uint64_t(Width) * 4 + 1;
    const uint64_t total = rowBytes * uint64_t(Height);
    uint64_t left = total;
    uint32_t adlerA = 1, adlerB = 0;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    size_t rowAt = size_t(rowBytes);   // nothing of the current row sent yet
    int32_t y = 0;
    while (left > 0) {
        const uint16_t n = uint16_t(std::min<uint64_t>(left, 65535));
        left -= n;
        const uint8_t block[5] = {uint8_t(left == 0 ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n),
                                  uint8_t(uint16_t(~n) >> 8)};
        Stream(block, 5);
        for (size_t sent = 0; sent < n;) {
            if (rowAt == row.size()) {
                row[0] = 0;
                StraightRow(Bitmap.PixelPtr(0, y++), Width, InkColor, row.data() + 1);
                rowAt = 0;
            }
            const size_t k = std::min(size_t(n) - sent, row.size() - rowAt);
            // 5552 bytes is the most the sums take before they could overflow 32 bits.
            for (size_t i = 0; i < k;) {
                const size_t end = std::min(k, i + 5552);
                for (; i < end; ++i) adlerA += row[rowAt + i], adlerB += adlerA;
                adlerA %= 65521, adlerB %= 65521;
            }
            Stream(row.data() + rowAt, k);
            rowAt += k, sent += k;
        }
    }
    const uint32_t adler = adlerB << 16 | adlerA;
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    Stream(trailer, 4);
    Flush();
    Chunk("IEND", nullptr, 0);
}

void SavePngFile(const std::string& Path, const graphics::TDIB& Bitmap, uint32_t InkColor) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "wb"), std::fclose);
    if (!f) throw EUsage("cannot write " + Path + ": " + std::strerror(errno));
    TPngWriter(f.get(), Path).Write(Bitmap, InkColor);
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
        const std::string file = platform::Utf16ToUtf8(alias->FileName);
        out += "{\"Name\": ";
        AppendJsonString(out, alias->Name());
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
    const std::string file = platform::Utf16ToUtf8(font.FileName);
    if (!platform::IsExistingFile(file))
        throw EUsage("--font " + *fontName + ": no font file found (last tried " + file + ")");
    if (height) font.SetHeight(float(*height));
    if (scale) font.SetHeight(float(double(font.Height()) * *scale));
    const uint32_t layout = flags.value_or(0);

    int32_t w = 1, h = 1;
    if (size) {
        w = size->first, h = size->second;
    } else {
        font.Measure(text16, layout, w, h);
        w = std::clamp<int32_t>(w, 1, int32_t(MaxSide));
        h = std::clamp<int32_t>(h, 1, int32_t(MaxSide));
    }
    // Opened before drawing: a folder that does not exist fails at once.
    std::unique_ptr<FILE, int (*)(FILE*)> probe(std::fopen(outPath->c_str(), "wb"), std::fclose);
    if (!probe) throw EUsage("cannot write " + *outPath + ": " + std::strerror(errno));
    probe.reset();

    graphics::TDIB dib(w, h, 32);
    for (int32_t y = 0; y < h; ++y) std::memset(dib.ScanLine(y), 0, size_t(w) * 4);
    graphics::TRect r{0, 0, w, h};
    const uint32_t ink = color.value_or(0xFF000000u);
    if (!text16.empty()) dib.DrawText(&font, text16, r, layout, ink, 256);
    SavePngFile(*outPath, dib, ink);
    return 0;
}

}  // namespace lumetra
