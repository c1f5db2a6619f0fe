// lumetra draw: runs a scene (a JSON list of bitmap drawing calls) on a fresh bitmap and writes the
// result as PNG and optionally as raw bytes. lumetra gallery: a contact sheet of every primitive
// and of every font alias.
// Scenes are outside input: every value is checked before it reaches the bitmap, coordinates that
// the bitmap would have to offset are kept where its 32-bit arithmetic cannot overflow, and nested
// source scenes are bounded in depth and in pixels.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Json.h"
#include "Library.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "platform/SharedLibrary.h"
#include "platform/TextConv.h"
#include "uikit/QuickFont.h"

namespace lumetra {

const char* const DrawHelp =
    "usage: lumetra draw SCENE.json --out OUT.png [--raw OUT.bgra]\n\n"
    "Draws a scene on a new bitmap and writes it as an 8-bit RGB PNG; --raw also writes the bitmap's\n"
    "bytes: rows top-down, width x bits/8 bytes each, pixels blue, green, red (, alpha).\n\n"
    "Scene: {\"width\": W, \"height\": H, \"bits\": 24|32, \"clear\": \"0xAARRGGBB\", \"ops\": [OP, ...]}\n"
    "  width, height 1 to 16384 with width x height at most 16777216; clear optional (default\n"
    "  \"0x00000000\"). Each OP is {\"op\": NAME, ARG: VALUE, ...}; every argument is required unless\n"
    "  marked with ?:\n"
    "    FillRect rect color alpha; GradientFill rect topColor bottomColor alpha flags;\n"
    "    RoundFillRect rect radius color alpha topLeft topRight bottomLeft bottomRight;\n"
    "    RoundFrameRect rect radius width color alpha topLeft topRight bottomLeft bottomRight;\n"
    "    RoundGradientRect rect radius topColor bottomColor alpha topLeft topRight bottomLeft bottomRight;\n"
    "    BevelFrame rect radius thickness topColor bottomColor alpha; FrameRect rect color alpha width;\n"
    "    FillFramedRect rect frameColor fillColor alpha width; BevelRect rect lightColor darkColor alpha;\n"
    "    DrawLine x1 y1 x2 y2 style color; ThinLineFx, ThickLineFx x1 y1 x2 y2 color;\n"
    "    EdgeColumn x y1 y2 bottom color curve alpha; PutPixel x y color;\n"
    "    Disc cX cY innerRadius radius color opacity; Glow cX cY innerRadius radius color intensity falloff;\n"
    "    EllipseGlow cX cY radius ratio color intensity falloff;\n"
    "    RadialFade cX cY innerRadius radius color opacity squared;\n"
    "    AngularRing cX cY innerRadius radius color opacity flags count startAngle;\n"
    "    WideLine x1 y1 x2 y2 width color shortening; DimRect rect factor;\n"
    "    BoxBlur rect maskWidth maskHeight anchorX anchorY; Premultiply, Unpremultiply, MakeOpaque rect;\n"
    "    SetBlendMode mode channelIndex?; SetClipRect rect flags?; ResetClipRect; ClearDitherOrigin;\n"
    "    MoveOrigin dX dY flags?; SetDitherOrigin x y; CopyRect x y sourceRect source?;\n"
    "    AlphaDraw x y sourceRect alpha source? (32-bit source and target);\n"
    "    DrawText font text rect flags color alpha height? (32-bit target; nothing on 24 bits)\n"
    "Types: colour \"0x\" + 1 to 8 hex digits (0xAARRGGBB); integers are 32-bit; numbers any JSON\n"
    "number; rect [left, top, right, bottom]; source a nested scene (at most 8 deep) drawn first as\n"
    "the source, else the scene's own bitmap is. ThinLineFx and ThickLineFx ends are in 1/4096 pixel.\n"
    "A clip rectangle is cut to the bitmap; the origin must stay within -16777216 to 16777216.\n"
    "DrawText: font an alias such as P_Normal (any case), an installed face, a font file name or a\n"
    "path, which must resolve to an existing file; height (a number) replaces the font's height,\n"
    "|height| clamped to 1..1000; text a string; flags unsigned 32-bit (0x1 right, 0x2 horizontal\n"
    "centre, 0x10 bottom, 0x18 vertical centre, 0x40 end ellipsis, 0x40000 clip to rect).\n"
    "A bad scene prints one line on stderr and exits with status 2; nothing is written.\n";

const char* const GalleryHelp =
    "usage: lumetra gallery OUT.png\n\n"
    "Draws every drawing primitive of the bitmap layer at 1x and 2x, and a line of text in every\n"
    "font alias at 1x, 1.5x and 2x, onto one labelled contact sheet and writes it as a PNG.\n";

namespace {

using graphics::TDIB;
using graphics::TRect;

constexpr int32_t MaxSide = 16384;
constexpr int64_t MaxPixels = 16777216;
constexpr int32_t MaxSceneDepth = 8;
// Every bitmap of one run, the main scene's and all nested sources', counts against this.
constexpr int64_t PixelBudget = 4 * MaxPixels;
// The bitmap offsets its clip rectangle and row pointer by the origin in 32-bit arithmetic; this
// keeps both far from overflow whatever the scene asks.
constexpr int64_t MaxOrigin = 1 << 24;
constexpr size_t MaxSceneBytes = size_t(64) << 20;

std::string NumberText(double V) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string Describe(const TJsonValue& V) {
    switch (V.Kind) {
    case TJsonKind::Number: return NumberText(V.Number);
    case TJsonKind::Boolean: return V.Boolean ? "true" : "false";
    case TJsonKind::String: return "\"" + PrintableText(V.Text) + "\"";
    default: return JsonKindName(V.Kind);
    }
}

// The members of one JSON object read as typed arguments; a wrong one names itself and Where.
// Made on the stack for one scene or op; refers to the parsed scene, which outlives it.
class TArgReader {
public:
    TArgReader(const TJsonValue& Object, std::string Where) : Object(Object), Where(std::move(Where)) {}

    [[noreturn]] void Fail(const std::string& What) const { throw EUsage(Where + ": " + What); }
    bool Has(const char* Key) const { return Object.Find(Key) != nullptr; }

    const TJsonValue& Get(const char* Key) const {
        const TJsonValue* v = Object.Find(Key);
        if (!v) Fail(std::string("\"") + Key + "\" is missing");
        return *v;
    }

    int32_t Int(const char* Key) const { return IntIn(Key, INT32_MIN, INT32_MAX); }

    uint32_t UInt32(const char* Key) const {
        const TJsonValue& v = Get(Key);
        if (v.Kind != TJsonKind::Number || std::trunc(v.Number) != v.Number || v.Number < 0 ||
            v.Number > double(UINT32_MAX))
            Fail(std::string("\"") + Key + "\" must be an unsigned 32-bit integer, got " + Describe(v));
        return uint32_t(v.Number);
    }

    const std::string& String(const char* Key) const {
        const TJsonValue& v = Get(Key);
        if (v.Kind != TJsonKind::String) Fail(std::string("\"") + Key + "\" must be a string, got " + Describe(v));
        return v.Text;
    }

    int32_t IntIn(const char* Key, int64_t Lo, int64_t Hi) const {
        const TJsonValue& v = Get(Key);
        if (v.Kind != TJsonKind::Number || std::trunc(v.Number) != v.Number || v.Number < double(INT32_MIN) ||
            v.Number > double(INT32_MAX))
            Fail(std::string("\"") + Key + "\" must be a 32-bit integer, got " + Describe(v));
        const int64_t n = int64_t(v.Number);
        if (n < Lo || n > Hi)
            Fail(std::string("\"") + Key + "\" must be from " + std::to_string(Lo) + " to " + std::to_string(Hi) +
                 ", got " + std::to_string(n));
        return int32_t(n);
    }

    double Number(const char* Key) const {
        const TJsonValue& v = Get(Key);
        if (v.Kind != TJsonKind::Number) Fail(std::string("\"") + Key + "\" must be a number, got " + Describe(v));
        return v.Number;
    }
    // Single precision as the drawing calls take it; beyond its range the value becomes infinity
    // (explicitly: a narrowing conversion out of range is undefined), which the primitives treat
    // like any huge value.
    float Float(const char* Key) const {
        const double v = Number(Key);
        if (std::fabs(v) > double(std::numeric_limits<float>::max()))
            return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return float(v);
    }

    bool Bool(const char* Key) const {
        const TJsonValue& v = Get(Key);
        if (v.Kind != TJsonKind::Boolean)
            Fail(std::string("\"") + Key + "\" must be true or false, got " + Describe(v));
        return v.Boolean;
    }

    uint32_t Color(const char* Key) const { return ColorOf(Get(Key), Key); }

    uint32_t ColorOf(const TJsonValue& V, const char* Key) const {
        const std::string& t = V.Text;
        uint32_t c = 0;
        bool ok = V.Kind == TJsonKind::String && t.size() >= 3 && t.size() <= 10 && t[0] == '0' && t[1] == 'x';
        for (size_t i = 2; ok && i < t.size(); ++i) {
            const char h = t[i];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            ok = d >= 0;
            c = c << 4 | uint32_t(d & 15);
        }
        if (!ok) Fail(std::string("\"") + Key + "\" must be a colour \"0x\" + 1 to 8 hex digits, got " + Describe(V));
        return c;
    }

    TRect Rect(const char* Key) const {
        const TJsonValue& v = Get(Key);
        bool ok = v.Kind == TJsonKind::Array && v.Items.size() == 4;
        int32_t e[4] = {};
        for (size_t i = 0; ok && i < 4; ++i) {
            const TJsonValue& x = v.Items[i];
            ok = x.Kind == TJsonKind::Number && std::trunc(x.Number) == x.Number && x.Number >= double(INT32_MIN) &&
                 x.Number <= double(INT32_MAX);
            if (ok) e[i] = int32_t(x.Number);
        }
        if (!ok)
            Fail(std::string("\"") + Key + "\" must be [left, top, right, bottom] of 32-bit integers, got " +
                 Describe(v));
        return TRect{e[0], e[1], e[2], e[3]};
    }

    // Names the first argument of Known (in its order) that is missing and not marked optional.
    void CheckRequired(std::string_view Known) const {
        for (size_t at = 0; at < Known.size();) {
            size_t end = Known.find(' ', at);
            if (end == std::string_view::npos) end = Known.size();
            const std::string name(Known.substr(at, end - at));
            if (!name.empty() && name.back() != '?') Get(name.c_str());
            at = end + 1;
        }
    }

    // Rejects keys outside Known (a space-separated list, '?' marking optional ones); Extra is
    // one more allowed key ("op").
    void CheckKeys(std::string_view Known, const char* Extra) const {
        for (const auto& [key, value] : Object.Members) {
            if (Extra && key == Extra) continue;
            bool found = false;
            size_t at = 0;
            while (!found && at < Known.size()) {
                size_t end = Known.find(' ', at);
                if (end == std::string_view::npos) end = Known.size();
                std::string_view name = Known.substr(at, end - at);
                if (!name.empty() && name.back() == '?') name.remove_suffix(1);
                found = name == key;
                at = end + 1;
            }
            if (!found) Fail("unknown key \"" + PrintableText(key) + "\"");
        }
    }

    const TJsonValue& Object;
    std::string Where;
};

// Starts the font unit unless the library start-up did already; stops it again only then. Fonts
// made while it runs must go before it does.
struct TFontsSession {
    bool Owned = !uikit::QuickFontsInitialized();
    TFontsSession() { uikit::InitQuickFonts(); }
    ~TFontsSession() {
        if (Owned) uikit::FinalizeQuickFonts();
    }
    TFontsSession(const TFontsSession&) = delete;
    TFontsSession& operator=(const TFontsSession&) = delete;
};

class TSceneRunner;

// What an operation sees: the bitmap, its arguments and the way to nested sources. On the stack
// for one op; every member refers to the running scene's state.
struct TOpContext {
    TSceneRunner& Runner;
    TDIB& Bitmap;
    const TArgReader& A;
    const std::string& Path;  // of the op, for nested scenes: "ops[3]."
    int32_t Depth = 0;
};

// One call of the scene format: its name, its argument keys and what it runs. Entries of the
// constant table Ops.
struct TOpEntry {
    const char* Name;
    const char* Args;  // space-separated, optional ones marked '?'
    void (*Run)(TOpContext& C);
};

// Draws scenes and their nested sources against one pixel budget. One per run of the command, on
// its stack; the bitmaps it returns belong to the caller.
class TSceneRunner {
public:
    std::unique_ptr<TDIB> Draw(const TJsonValue& Scene, const std::string& Path, int32_t Depth);
    // The font unit, started by the first text call of the run: scenes without text never load it.
    void NeedFonts() {
        if (Fonts) return;
        RequireLibraries(NeedsFontCache);
        Fonts = std::make_unique<TFontsSession>();
    }

private:
    int64_t PixelsLeft = PixelBudget;
    std::unique_ptr<TFontsSession> Fonts;
};

// The part of the bitmap that drawing coordinates can reach: the whole bitmap, in them.
TRect Bounds(const TDIB& B) { return TRect{-B.OriginX, -B.OriginY, B.Width - B.OriginX, B.Height - B.OriginY}; }

// A copy of SourceRect of Source to (X, Y) of Target, cut in 64-bit arithmetic to the source
// bitmap and to the target's clip, moving the source's edges with the destination's. After it
// every coordinate lies inside a bitmap, so the blit's own clipping cannot overflow. False when
// nothing is left.
bool ClipBlit(const TDIB& Source, const TDIB& Target, int32_t& X, int32_t& Y, TRect& SourceRect) {
    const TRect b = Bounds(Source);
    int64_t sl = std::max<int64_t>(SourceRect.Left, b.Left), st = std::max<int64_t>(SourceRect.Top, b.Top);
    int64_t sr = std::min<int64_t>(SourceRect.Right, b.Right), sb = std::min<int64_t>(SourceRect.Bottom, b.Bottom);
    if (sl >= sr || st >= sb) return false;
    int64_t dl = int64_t(X) + (sl - SourceRect.Left), dt = int64_t(Y) + (st - SourceRect.Top);
    int64_t dr = dl + (sr - sl), db = dt + (sb - st);
    const TRect& c = Target.ClipRect;
    const int64_t cl = std::max<int64_t>(dl, c.Left), ct = std::max<int64_t>(dt, c.Top);
    const int64_t cr = std::min<int64_t>(dr, c.Right), cb = std::min<int64_t>(db, c.Bottom);
    if (cl >= cr || ct >= cb) return false;
    sl += cl - dl, st += ct - dt;
    X = int32_t(cl), Y = int32_t(ct);
    SourceRect = TRect{int32_t(sl), int32_t(st), int32_t(sl + (cr - cl)), int32_t(st + (cb - ct))};
    return true;
}

// The source of CopyRect and AlphaDraw: the nested scene drawn on a bitmap of its own, or nullptr
// for the scene's own bitmap.
std::unique_ptr<TDIB> NestedSource(TOpContext& C) {
    if (!C.A.Has("source")) return nullptr;
    const TJsonValue& s = C.A.Get("source");
    if (!s.IsObject()) C.A.Fail("\"source\" must be a scene object, got " + Describe(s));
    return C.Runner.Draw(s, C.Path + "source", C.Depth + 1);
}

// Blits from the nested source or from the bitmap itself. The own bitmap is read through a copy of
// the source area, so an overlapping request reads the picture as it was before the call.
template <class F>
void Blit(TOpContext& C, std::unique_ptr<TDIB> Nested, F&& Op) {
    int32_t x = C.A.Int("x"), y = C.A.Int("y");
    TRect src = C.A.Rect("sourceRect");
    const TDIB& source = Nested ? *Nested : C.Bitmap;
    if (!ClipBlit(source, C.Bitmap, x, y, src)) return;
    if (Nested) return Op(*Nested, x, y, src);
    TDIB copy(src.Right - src.Left, src.Bottom - src.Top, C.Bitmap.BitCount, true);
    C.Bitmap.CopyRect(copy, 0, 0, src);
    Op(copy, x, y, TRect{0, 0, copy.Width, copy.Height});
}

// The column of a number: the one that holds it, saturated to the 32-bit range.
int32_t ColumnOf(double X) {
    const double f = std::floor(X);
    return f <= double(INT32_MIN) ? INT32_MIN : f >= double(INT32_MAX) ? INT32_MAX : int32_t(f);
}

// One axis of a text rectangle brought within +-2^29. Against the clip (which the origin bound
// keeps within +-2^25) it then stays inside the bitmap's 32-bit offsets and inside the font layer's
// coordinate range (+-2^30), which would otherwise clamp a far edge and move the text. Such an edge
// lies more than 2^28 pixels from every pixel; where both edges are beyond, on opposite sides, they
// move in by the same amount first, which keeps a centred text within half a pixel of its place.
void BoundTextAxis(int32_t& Lo, int32_t& Hi) {
    constexpr int64_t limit = int64_t(1) << 29;
    int64_t lo = Lo, hi = Hi;
    const int64_t below = -limit - std::min(lo, hi), above = std::max(lo, hi) - limit;
    if (below > 0 && above > 0) {
        const int64_t d = std::min(below, above);
        if (lo < hi) lo += d, hi -= d;
        else lo -= d, hi += d;
    }
    Lo = int32_t(std::clamp(lo, -limit, limit));
    Hi = int32_t(std::clamp(hi, -limit, limit));
}

void DrawTextOp(TOpContext& C) {
    const std::string& name = C.A.String("font");
    const std::string& text = C.A.String("text");
    TRect r = C.A.Rect("rect");
    const uint32_t flags = C.A.UInt32("flags"), color = C.A.Color("color");
    const int32_t alpha = C.A.Int("alpha");
    const bool hasHeight = C.A.Has("height");
    const float height = hasHeight ? C.A.Float("height") : 0;
    // A file name is handed on as a C string: an embedded NUL would name another file.
    if (name.find('\0') != std::string::npos) C.A.Fail("\"font\" must not contain a NUL character");
    C.Runner.NeedFonts();
    uikit::TQuickFont font;
    font.SetName(name);
    const std::string file = platform::Utf16ToUtf8(font.FileName());
    if (!platform::IsExistingFile(file)) {
        // The whole path, on one line: control characters shown as '?'.
        std::string shown = file;
        std::replace_if(
            shown.begin(), shown.end(), [](char Ch) { return static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7F; },
            '?');
        C.A.Fail("\"font\" " + Describe(C.A.Get("font")) + ": no font file found (last tried " + shown + ")");
    }
    if (hasHeight) font.SetHeight(height);
    if (text.empty() || alpha <= 0) return;
    BoundTextAxis(r.Left, r.Right);
    BoundTextAxis(r.Top, r.Bottom);
    C.Bitmap.DrawText(&font, platform::Utf8ToUtf16(text), r, flags, color, alpha);
}

const TOpEntry Ops[] = {
    // Fills and frames.
    {"FillRect", "rect color alpha",
     [](TOpContext& C) { C.Bitmap.FillRect(C.A.Rect("rect"), C.A.Color("color"), C.A.Int("alpha")); }},
    {"GradientFill", "rect topColor bottomColor alpha flags",
     [](TOpContext& C) {
         C.Bitmap.GradientFill(C.A.Rect("rect"), C.A.Color("topColor"), C.A.Color("bottomColor"), C.A.Int("alpha"),
                               C.A.Int("flags"));
     }},
    {"RoundFillRect", "rect radius color alpha topLeft topRight bottomLeft bottomRight",
     [](TOpContext& C) {
         C.Bitmap.RoundFillRect(C.A.Rect("rect"), C.A.Int("radius"), C.A.Color("color"), C.A.Int("alpha"),
                                C.A.Bool("topLeft"), C.A.Bool("topRight"), C.A.Bool("bottomLeft"),
                                C.A.Bool("bottomRight"));
     }},
    {"RoundFrameRect", "rect radius width color alpha topLeft topRight bottomLeft bottomRight",
     [](TOpContext& C) {
         C.Bitmap.RoundFrameRect(C.A.Rect("rect"), C.A.Int("radius"), C.A.Int("width"), C.A.Color("color"),
                                 C.A.Int("alpha"), C.A.Bool("topLeft"), C.A.Bool("topRight"), C.A.Bool("bottomLeft"),
                                 C.A.Bool("bottomRight"));
     }},
    {"RoundGradientRect", "rect radius topColor bottomColor alpha topLeft topRight bottomLeft bottomRight",
     [](TOpContext& C) {
         C.Bitmap.RoundGradientRect(C.A.Rect("rect"), C.A.Int("radius"), C.A.Color("topColor"),
                                    C.A.Color("bottomColor"), C.A.Int("alpha"), C.A.Bool("topLeft"),
                                    C.A.Bool("topRight"), C.A.Bool("bottomLeft"), C.A.Bool("bottomRight"));
     }},
    {"BevelFrame", "rect radius thickness topColor bottomColor alpha",
     [](TOpContext& C) {
         C.Bitmap.BevelFrame(C.A.Rect("rect"), C.A.Int("radius"), C.A.Int("thickness"), C.A.Color("topColor"),
                             C.A.Color("bottomColor"), C.A.Int("alpha"));
     }},
    {"FrameRect", "rect color alpha width",
     [](TOpContext& C) {
         C.Bitmap.FrameRect(C.A.Rect("rect"), C.A.Color("color"), C.A.Int("alpha"), C.A.Int("width"));
     }},
    {"FillFramedRect", "rect frameColor fillColor alpha width",
     [](TOpContext& C) {
         C.Bitmap.FillFramedRect(C.A.Rect("rect"), C.A.Color("frameColor"), C.A.Color("fillColor"), C.A.Int("alpha"),
                                 C.A.Int("width"));
     }},
    {"BevelRect", "rect lightColor darkColor alpha",
     [](TOpContext& C) {
         C.Bitmap.BevelRect(C.A.Rect("rect"), C.A.Color("lightColor"), C.A.Color("darkColor"), C.A.Int("alpha"));
     }},
    // Lines and spans.
    {"DrawLine", "x1 y1 x2 y2 style color",
     [](TOpContext& C) {
         C.Bitmap.DrawLine(C.A.Float("x1"), C.A.Float("y1"), C.A.Float("x2"), C.A.Float("y2"), C.A.Int("style"),
                           C.A.Color("color"));
     }},
    {"ThinLineFx", "x1 y1 x2 y2 color",
     [](TOpContext& C) {
         C.Bitmap.ThinLineFx(C.A.Int("x1"), C.A.Int("y1"), C.A.Int("x2"), C.A.Int("y2"), C.A.Color("color"));
     }},
    {"ThickLineFx", "x1 y1 x2 y2 color",
     [](TOpContext& C) {
         C.Bitmap.ThickLineFx(C.A.Int("x1"), C.A.Int("y1"), C.A.Int("x2"), C.A.Int("y2"), C.A.Color("color"));
     }},
    {"EdgeColumn", "x y1 y2 bottom color curve alpha",
     [](TOpContext& C) {
         C.Bitmap.EdgeColumn(ColumnOf(C.A.Number("x")), C.A.Float("y1"), C.A.Float("y2"), C.A.Int("bottom"),
                             C.A.Color("color"), C.A.IntIn("curve", 0, 3), C.A.Int("alpha"));
     }},
    {"PutPixel", "x y color", [](TOpContext& C) { C.Bitmap.PutPixel(C.A.Int("x"), C.A.Int("y"), C.A.Color("color")); }},
    // Round shapes.
    {"Disc", "cX cY innerRadius radius color opacity",
     [](TOpContext& C) {
         C.Bitmap.Disc(C.A.Float("cX"), C.A.Float("cY"), C.A.Float("innerRadius"), C.A.Float("radius"),
                       C.A.Color("color"), C.A.Float("opacity"));
     }},
    {"Glow", "cX cY innerRadius radius color intensity falloff",
     [](TOpContext& C) {
         C.Bitmap.Glow(C.A.Float("cX"), C.A.Float("cY"), C.A.Float("innerRadius"), C.A.Float("radius"),
                       C.A.Color("color"), C.A.Float("intensity"), C.A.Float("falloff"));
     }},
    {"EllipseGlow", "cX cY radius ratio color intensity falloff",
     [](TOpContext& C) {
         C.Bitmap.EllipseGlow(C.A.Float("cX"), C.A.Float("cY"), C.A.Float("radius"), C.A.Float("ratio"),
                              C.A.Color("color"), C.A.Float("intensity"), C.A.Float("falloff"));
     }},
    {"RadialFade", "cX cY innerRadius radius color opacity squared",
     [](TOpContext& C) {
         C.Bitmap.RadialFade(C.A.Float("cX"), C.A.Float("cY"), C.A.Float("innerRadius"), C.A.Float("radius"),
                             C.A.Color("color"), C.A.Float("opacity"), C.A.Bool("squared"));
     }},
    {"AngularRing", "cX cY innerRadius radius color opacity flags count startAngle",
     [](TOpContext& C) {
         C.Bitmap.AngularRing(C.A.Float("cX"), C.A.Float("cY"), C.A.Float("innerRadius"), C.A.Float("radius"),
                              C.A.Color("color"), C.A.Float("opacity"), C.A.Int("flags"), C.A.Int("count"),
                              C.A.Float("startAngle"));
     }},
    {"WideLine", "x1 y1 x2 y2 width color shortening",
     [](TOpContext& C) {
         C.Bitmap.WideLine(C.A.Float("x1"), C.A.Float("y1"), C.A.Float("x2"), C.A.Float("y2"), C.A.Float("width"),
                           C.A.Color("color"), C.A.Int("shortening"));
     }},
    // Whole-area operations.
    {"DimRect", "rect factor", [](TOpContext& C) { C.Bitmap.DimRect(C.A.Rect("rect"), C.A.Float("factor")); }},
    {"BoxBlur", "rect maskWidth maskHeight anchorX anchorY",
     [](TOpContext& C) {
         C.Bitmap.BoxBlur(C.A.Rect("rect"), C.A.Int("maskWidth"), C.A.Int("maskHeight"), C.A.Int("anchorX"),
                          C.A.Int("anchorY"));
     }},
    {"Premultiply", "rect", [](TOpContext& C) { C.Bitmap.Premultiply(C.A.Rect("rect")); }},
    {"Unpremultiply", "rect", [](TOpContext& C) { C.Bitmap.Unpremultiply(C.A.Rect("rect")); }},
    {"MakeOpaque", "rect", [](TOpContext& C) { C.Bitmap.MakeOpaque(C.A.Rect("rect")); }},
    // State.
    {"SetBlendMode", "mode channelIndex?",
     [](TOpContext& C) {
         const int32_t mode = C.A.IntIn("mode", 0, 3);
         if (C.A.Has("channelIndex"))
             C.Bitmap.SetChannelIndex(C.A.IntIn("channelIndex", 0, C.Bitmap.BytesPerPixel - 1));
         C.Bitmap.SetBlendMode(uint8_t(mode));
     }},
    {"SetClipRect", "rect flags?",
     [](TOpContext& C) {
         // Drawing trusts the clip to lie inside the bitmap: a wider one is cut to it.
         TRect r = C.A.Rect("rect");
         const int32_t flags = C.A.Has("flags") ? C.A.Int("flags") : 0;
         const TRect b = Bounds(C.Bitmap);
         if (!graphics::IntersectRectInPlace(r, b)) r = TRect{b.Left, b.Top, b.Left, b.Top};
         C.Bitmap.SetClipRect(r, flags);
     }},
    {"ResetClipRect", "", [](TOpContext& C) { C.Bitmap.ResetClipRect(); }},
    {"MoveOrigin", "dX dY flags?",
     [](TOpContext& C) {
         const int32_t dx = C.A.Int("dX"), dy = C.A.Int("dY");
         const int32_t flags = C.A.Has("flags") ? C.A.Int("flags") : 0;
         const int64_t ox = int64_t(C.Bitmap.OriginX) + dx, oy = int64_t(C.Bitmap.OriginY) + dy;
         if (ox < -MaxOrigin || ox > MaxOrigin || oy < -MaxOrigin || oy > MaxOrigin)
             C.A.Fail("the origin would leave -" + std::to_string(MaxOrigin) + " to " + std::to_string(MaxOrigin));
         C.Bitmap.MoveOrigin(dx, dy, flags);
     }},
    {"SetDitherOrigin", "x y", [](TOpContext& C) { C.Bitmap.SetDitherOrigin(C.A.Int("x"), C.A.Int("y")); }},
    {"ClearDitherOrigin", "", [](TOpContext& C) { C.Bitmap.ClearDitherOrigin(); }},
    // Blits.
    {"CopyRect", "x y sourceRect source?",
     [](TOpContext& C) {
         Blit(C, NestedSource(C), [&](const TDIB& S, int32_t X, int32_t Y, TRect R) { S.CopyRect(C.Bitmap, X, Y, R); });
     }},
    {"AlphaDraw", "x y sourceRect alpha source?",
     [](TOpContext& C) {
         const int32_t alpha = C.A.Int("alpha");
         std::unique_ptr<TDIB> nested = NestedSource(C);
         if ((nested ? nested->BitCount : C.Bitmap.BitCount) != 32 || C.Bitmap.BitCount != 32)
             C.A.Fail("needs a 32-bit source and a 32-bit target");
         Blit(C, std::move(nested),
              [&](const TDIB& S, int32_t X, int32_t Y, TRect R) { S.AlphaDraw(C.Bitmap, X, Y, R, alpha); });
     }},
    // Text.
    {"DrawText", "font text rect flags color alpha height?", DrawTextOp},
};

const TOpEntry* FindOp(std::string_view Name) {
    for (const TOpEntry& op : Ops)
        if (Name == op.Name) return &op;
    return nullptr;
}

std::unique_ptr<TDIB> TSceneRunner::Draw(const TJsonValue& Scene, const std::string& Path, int32_t Depth) {
    const std::string where = Path.empty() ? "scene" : Path;
    if (!Scene.IsObject()) throw EUsage(where + ": must be an object, got " + Describe(Scene));
    if (Depth > MaxSceneDepth)
        throw EUsage(where + ": sources nested deeper than " + std::to_string(MaxSceneDepth) + " levels");
    const TArgReader a(Scene, where);
    a.CheckKeys("width height bits clear? ops", nullptr);
    a.CheckRequired("width height bits clear? ops");
    const int32_t w = a.IntIn("width", 1, MaxSide), h = a.IntIn("height", 1, MaxSide);
    if (int64_t(w) * h > MaxPixels)
        a.Fail("width x height is " + std::to_string(int64_t(w) * h) + ", above " + std::to_string(MaxPixels));
    const int32_t bits = a.Int("bits");
    if (bits != 24 && bits != 32) a.Fail("\"bits\" must be 24 or 32, got " + std::to_string(bits));
    const uint32_t clear = a.Has("clear") ? a.Color("clear") : 0;
    const TJsonValue& ops = a.Get("ops");
    if (ops.Kind != TJsonKind::Array) a.Fail("\"ops\" must be an array, got " + Describe(ops));
    if (int64_t(w) * h > PixelsLeft)
        a.Fail("the scene and its sources need more than " + std::to_string(PixelBudget) + " pixels in all");
    PixelsLeft -= int64_t(w) * h;

    auto bitmap = std::make_unique<TDIB>(w, h, bits, true);
    bitmap->FillRect(Bounds(*bitmap), clear, 256);
    const std::string prefix = Path.empty() ? "" : Path + ".";
    for (size_t i = 0; i < ops.Items.size(); ++i) {
        const TJsonValue& op = ops.Items[i];
        const std::string at = prefix + "ops[" + std::to_string(i) + "]";
        if (!op.IsObject()) throw EUsage(at + ": must be an object, got " + Describe(op));
        const TJsonValue* name = op.Find("op");
        if (!name) throw EUsage(at + ": \"op\" is missing");
        if (name->Kind != TJsonKind::String) throw EUsage(at + ": \"op\" must be a string, got " + Describe(*name));
        const TOpEntry* entry = FindOp(name->Text);
        if (!entry) throw EUsage(at + ": unknown op " + Describe(*name));
        const TArgReader args(op, at + " (" + entry->Name + ")");
        args.CheckKeys(entry->Args, "op");
        args.CheckRequired(entry->Args);
        TOpContext context{*this, *bitmap, args, at + ".", Depth};
        entry->Run(context);
    }
    return bitmap;
}

// The bitmap's bytes without row padding.
std::vector<uint8_t> RawBytes(const TDIB& B) {
    const graphics::TDIBSharedImage& img = *B.SharedImage;
    const size_t row = size_t(img.Width) * size_t(img.BitCount / 8);
    std::vector<uint8_t> out(row * size_t(img.Height));
    for (int32_t y = 0; y < img.Height; ++y)
        std::copy_n(img.PixelBuffer + y * img.Stride, row, out.data() + row * size_t(y));
    return out;
}

// Whether a DrawText op stands anywhere in the scene, nested sources included: such a scene needs
// the font cache before anything is drawn.
bool HasText(const TJsonValue& V) {
    if (V.IsObject()) {
        const TJsonValue* op = V.Find("op");
        if (op && op->Kind == TJsonKind::String && op->Text == "DrawText") return true;
        for (const auto& m : V.Members)
            if (HasText(m.second)) return true;
    }
    for (const TJsonValue& item : V.Items)
        if (HasText(item)) return true;
    return false;
}

// Writes every output or, when one cannot be written, takes back the ones already written (the one
// that failed is left alone: it may be somebody's file that could not be opened).
void WriteOutputs(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files) {
    for (size_t i = 0; i < Files.size(); ++i) {
        try {
            WriteFileOrFail(Files[i].first, Files[i].second.data(), Files[i].second.size());
        } catch (...) {
            for (size_t k = 0; k < i; ++k) std::remove(Files[k].first.c_str());
            throw;
        }
    }
}

}  // namespace

int RunDraw(int Argc, char** Argv, int First) {
    std::string scenePath, outPath, rawPath;
    TArgs args(Argc, Argv, First);
    while (!args.Done()) {
        if (!args.IsOption()) {
            std::string word = args.Next();
            if (!scenePath.empty()) throw EUsage("unexpected argument \"" + word + "\"");
            scenePath = std::move(word);
            continue;
        }
        const std::string option = args.Next();
        if (option == "--out") outPath = args.Value(option);
        else if (option == "--raw") rawPath = args.Value(option);
        else throw EUsage("unknown option " + option);
    }
    if (scenePath.empty()) throw EUsage("no scene file given (lumetra draw --help)");
    if (outPath.empty()) throw EUsage("--out OUT.png is required");

    const std::vector<uint8_t> text = ReadFileOrFail(scenePath, MaxSceneBytes);
    TJsonValue scene;
    try {
        scene = ParseJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                          TJsonLimits{MaxSceneBytes, 64});
    } catch (const EJsonError& e) {
        throw EUsage(scenePath + ": not JSON: " + e.what());
    }
    StartHost(HasText(scene) ? NeedsFontCache : NeedsNothing);
    std::unique_ptr<TDIB> bitmap;
    try {
        TSceneRunner runner;
        bitmap = runner.Draw(scene, "", 0);
    } catch (const EUsage& e) {
        throw EUsage(scenePath + ": " + e.what());
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.emplace_back(outPath, graphics::SavePNG(*bitmap));
    if (!rawPath.empty()) files.emplace_back(rawPath, RawBytes(*bitmap));
    WriteOutputs(files);
    return 0;
}

// ---- gallery ------------------------------------------------------------------------------------

namespace {

// A 5 x 7 dot font for the sheet's labels, one byte per row, bit 4 the left column.
struct TGlyph {
    char Ch;
    uint8_t Rows[7];
};
constexpr TGlyph Glyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'/', {1, 2, 2, 4, 8, 8, 16}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'+', {0, 4, 4, 31, 4, 4, 0}},       {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {':', {0, 12, 12, 0, 12, 12, 0}},    {'_', {0, 0, 0, 0, 0, 0, 31}},
};

// Upper-cased text in dots of Dot x Dot pixels; a 6-dot advance per character.
void DrawLabel(TDIB& B, int32_t X, int32_t Y, std::string_view Text, uint32_t Color, int32_t Dot = 1) {
    for (const char raw : Text) {
        const char ch = raw >= 'a' && raw <= 'z' ? char(raw - 'a' + 'A') : raw;
        for (const TGlyph& g : Glyphs) {
            if (g.Ch != ch) continue;
            for (int32_t r = 0; r < 7; ++r)
                for (int32_t c = 0; c < 5; ++c)
                    if (g.Rows[r] & (16 >> c))
                        B.FillRect(TRect{X + c * Dot, Y + r * Dot, X + (c + 1) * Dot, Y + (r + 1) * Dot}, Color, 256);
        }
        X += 6 * Dot;
    }
}

// A check pattern under the samples, so that translucent and premultiplied results show.
void Checker(TDIB& B, TRect R, int32_t Size, uint32_t A, uint32_t C) {
    for (int32_t y = R.Top; y < R.Bottom; y += Size)
        for (int32_t x = R.Left; x < R.Right; x += Size)
            B.FillRect(TRect{x, y, std::min(x + Size, R.Right), std::min(y + Size, R.Bottom)},
                       ((x - R.Left) / Size + (y - R.Top) / Size) % 2 ? A : C, 256);
}

constexpr int32_t Cell = 48;  // a sample's side at 1x

// One sample: draws at scale S (1 or 2) in a cell of Cell x S pixels whose top-left is (0, 0).
struct TSample {
    const char* Name;
    void (*Draw)(TDIB& B, int32_t S);
};

TRect Sr(int32_t S, int32_t L, int32_t T, int32_t R, int32_t B) { return TRect{L * S, T * S, R * S, B * S}; }

const TSample Samples[] = {
    {"FillRect",
     [](TDIB& B, int32_t S) {
         B.FillRect(Sr(S, 4, 4, 30, 26), 0xFF3070E0, 256);
         B.FillRect(Sr(S, 14, 14, 40, 36), 0xFFF08030, 160);
         B.FillRect(Sr(S, 22, 22, 44, 44), 0xFF40E060, 80);
     }},
    {"GradientFill",
     [](TDIB& B, int32_t S) {
         B.GradientFill(Sr(S, 4, 4, 22, 44), 0xFF2040FF, 0xFFFFE040, 256, 0);
         B.GradientFill(Sr(S, 26, 4, 44, 44), 0xFF000000, 0xFFFFFFFF, 256, 2);
     }},
    {"DrawLine",
     [](TDIB& B, int32_t S) {
         for (int32_t k = 0; k < 12; ++k) {
             const float a = float(k) * 0.2617994f;
             B.DrawLine(24.0f * S, 24.0f * S, (24 + 20 * std::cos(a)) * S, (24 + 20 * std::sin(a)) * S, k % 2 ? 2 : 0,
                        k % 2 ? 0xFF80FF80 : 0xFFFFFFFF);
         }
     }},
    {"ThinLineFx",
     [](TDIB& B, int32_t S) {
         for (int32_t k = 0; k < 6; ++k)
             B.ThinLineFx(4 * S * 4096, (6 + 7 * k) * S * 4096 + k * 700, 44 * S * 4096, (4 + 8 * k) * S * 4096,
                          0xFFFFC040);
     }},
    {"ThickLineFx",
     [](TDIB& B, int32_t S) {
         for (int32_t k = 0; k < 6; ++k)
             B.ThickLineFx((4 + 6 * k) * S * 4096, 4 * S * 4096, (10 + 5 * k) * S * 4096, 44 * S * 4096, 0xFF60C0FF);
     }},
    {"EdgeColumn",
     [](TDIB& B, int32_t S) {
         for (int32_t x = 0; x < 40 * S; ++x) {
             const float top = (24 + 16 * std::sin(float(x) / float(S) * 0.25f)) * S;
             B.EdgeColumn(4 * S + x, top, top + 3.0f * S, 44 * S - 1, 0xFF40E0FF, (x / (10 * S)) % 4, 256);
         }
     }},
    {"PutPixel",
     [](TDIB& B, int32_t S) {
         for (int32_t y = 4 * S; y < 44 * S; y += 2)
             for (int32_t x = 4 * S; x < 44 * S; x += 2)
                 if ((x * x + y * y) / (16 * S) % 3 == 0) B.PutPixel(x, y, 0xFFFFFF60);
     }},
    {"Disc",
     [](TDIB& B, int32_t S) {
         B.Disc(16.0f * S, 16.0f * S, 0, 11.0f * S, 0xFFE0E0E0, 1);
         B.Disc(31.5f * S, 31.5f * S, 8.0f * S, 13.0f * S, 0xFFFF7070, 0.8f);
     }},
    {"Glow", [](TDIB& B, int32_t S) { B.Glow(24.0f * S, 24.0f * S, 0, 20.0f * S, 0xFFFFD080, 1, 5); }},
    {"EllipseGlow", [](TDIB& B, int32_t S) { B.EllipseGlow(24.0f * S, 24.0f * S, 20.0f * S, 0.5f, 0xFF80D0FF, 1, 3); }},
    {"RadialFade",
     [](TDIB& B, int32_t S) {
         B.RadialFade(14.0f * S, 24.0f * S, 3.0f * S, 11.0f * S, 0xFFA0FFA0, 1, false);
         B.RadialFade(34.0f * S, 24.0f * S, 3.0f * S, 11.0f * S, 0xFFA0FFA0, 1, true);
     }},
    {"AngularRing",
     [](TDIB& B, int32_t S) { B.AngularRing(24.0f * S, 24.0f * S, 10.0f * S, 20.0f * S, 0xFFFFFFFF, 1, 0, 12, 0); }},
    {"WideLine",
     [](TDIB& B, int32_t S) {
         for (int32_t k = 0; k < 4; ++k)
             B.WideLine(6.0f * S, (8 + 10 * k) * float(S), 42.0f * S, (4 + 12 * k) * float(S), (1 + 1.5f * k) * S,
                        0xFFFF60C0, 0);
     }},
    {"RoundFillRect",
     [](TDIB& B, int32_t S) {
         B.RoundFillRect(Sr(S, 4, 4, 44, 22), 6 * S, 0xFF6070FF, 256, true, true, true, true);
         B.RoundFillRect(Sr(S, 4, 26, 44, 44), 8 * S, 0xFFFF9050, 200, true, false, false, true);
     }},
    {"RoundFrameRect",
     [](TDIB& B, int32_t S) {
         B.RoundFrameRect(Sr(S, 4, 4, 44, 22), 6 * S, 1 * S, 0xFFFFFF80, 256, true, true, true, true);
         B.RoundFrameRect(Sr(S, 4, 26, 44, 44), 8 * S, 3 * S, 0xFF80FFFF, 256, true, false, true, false);
     }},
    {"RoundGradientRect",
     [](TDIB& B, int32_t S) {
         B.RoundGradientRect(Sr(S, 4, 4, 44, 44), 10 * S, 0xFFF0F0F0, 0xFF303848, 256, true, true, true, false);
     }},
    {"BevelFrame",
     [](TDIB& B, int32_t S) { B.BevelFrame(Sr(S, 4, 4, 44, 44), 8 * S, 3 * S, 0xFFE0E0E0, 0xFF303030, 256); }},
    {"FrameRect",
     [](TDIB& B, int32_t S) {
         B.FrameRect(Sr(S, 4, 4, 44, 44), 0xFFFF4040, 256, 3 * S);
         B.FrameRect(Sr(S, 14, 14, 34, 34), 0xFF40FF40, 160, 1 * S);
     }},
    {"FillFramedRect",
     [](TDIB& B, int32_t S) { B.FillFramedRect(Sr(S, 4, 4, 44, 44), 0xFFFFD040, 0xFF4050C0, 256, 4 * S); }},
    {"BevelRect",
     [](TDIB& B, int32_t S) {
         B.FillRect(Sr(S, 4, 4, 44, 44), 0xFF808890, 256);
         for (int32_t k = 0; k < 3; ++k)
             B.BevelRect(Sr(S, 8 + 6 * k, 8 + 6 * k, 40 - 6 * k, 40 - 6 * k), 0xFFFFFFFF, 0xFF202020, 256);
     }},
    {"DimRect",
     [](TDIB& B, int32_t S) {
         B.GradientFill(Sr(S, 4, 4, 44, 44), 0xFFFF4040, 0xFF40FF40, 256, 0);
         B.DimRect(Sr(S, 4, 16, 44, 32), 0.5f);
     }},
    {"BoxBlur",
     [](TDIB& B, int32_t S) {
         Checker(B, Sr(S, 4, 4, 44, 44), 4 * S, 0xFFFFFFFF, 0xFF000000);
         B.BoxBlur(Sr(S, 24, 4, 44, 44), 5 * S, 5 * S, 2 * S, 2 * S);
     }},
    {"Premultiply ...",
     [](TDIB& B, int32_t S) {
         // Three stripes of the same half-transparent colour: premultiplied, premultiplied and
         // back, and made opaque as stored.
         for (int32_t k = 0; k < 3; ++k) B.FillRect(Sr(S, 4 + 14 * k, 4, 16 + 14 * k, 44), 0x80FFA040, 256);
         B.Premultiply(Sr(S, 4, 4, 30, 44));
         B.Unpremultiply(Sr(S, 18, 4, 30, 44));
         B.MakeOpaque(Sr(S, 4, 4, 44, 44));
     }},
    {"Blend modes",
     [](TDIB& B, int32_t S) {
         B.FillRect(Sr(S, 4, 4, 44, 44), 0xFF606060, 256);
         B.SetBlendMode(graphics::bmAdd);
         B.FillRect(Sr(S, 4, 4, 28, 28), 0xFF804000, 256);
         B.SetBlendMode(graphics::bmSubtract);
         B.FillRect(Sr(S, 20, 20, 44, 44), 0xFF004060, 256);
         B.SetChannelIndex(0);
         B.SetBlendMode(graphics::bmSingleChannel);
         B.FillRect(Sr(S, 20, 4, 44, 18), 0xFFFFFFFF, 256);
         B.SetBlendMode(graphics::bmBlend);
     }},
    {"CopyRect",
     [](TDIB& B, int32_t S) {
         TDIB tile(12 * S, 12 * S, 24, true);
         Checker(tile, TRect{0, 0, 12 * S, 12 * S}, 3 * S, 0xFF2060C0, 0xFFE0E040);
         for (int32_t k = 0; k < 3; ++k)
             tile.CopyRect(B, (4 + 14 * k) * S, (4 + 14 * k) * S, TRect{0, 0, 12 * S, 12 * S});
     }},
    {"AlphaDraw",
     [](TDIB& B, int32_t S) {
         Checker(B, Sr(S, 4, 4, 44, 44), 4 * S, 0xFFC0C0C0, 0xFF606060);
         TDIB spot(24 * S, 24 * S, 32, true);
         spot.FillRect(TRect{0, 0, 24 * S, 24 * S}, 0, 256);
         spot.Disc(12.0f * S, 12.0f * S, 0, 11.0f * S, 0xFFFF2080, 1);
         spot.AlphaDraw(B, 4 * S, 4 * S, TRect{0, 0, 24 * S, 24 * S}, 256);
         spot.AlphaDraw(B, 20 * S, 20 * S, TRect{0, 0, 24 * S, 24 * S}, 96);
     }},
};

// The font section: one row per alias of the font table, its name and a line of text at each of
// FontScales, the alias's height scaled as a control's own font is. Laid out from the measured
// text before the sheet exists, drawn onto it afterwards.
constexpr float FontScales[] = {1.0f, 1.5f, 2.0f};
constexpr const char* FontScaleNames[] = {"1x", "1.5x", "2x"};
constexpr int32_t FontScaleCount = int32_t(std::size(FontScales));
constexpr std::string_view NoFontFile = "no font file";

class TFontSection {
public:
    // Measures every alias; the font unit must be running.
    TFontSection();
    int32_t Width() const;
    int32_t Height() const;
    void Draw(TDIB& Sheet, int32_t X, int32_t Y);

private:
    struct TRow {
        std::string Name;
        bool Found = false;
        std::u16string Text;
        std::unique_ptr<uikit::TQuickFont> Fonts[FontScaleCount];
        int32_t Height = 0;
    };
    static constexpr int32_t Gap = 16, Pad = 4, HeadHeight = 14, MinRow = 16;
    std::vector<TRow> Rows;
    int32_t LabelWidth = 0;
    int32_t ColumnWidth[FontScaleCount] = {};
};

TFontSection::TFontSection() {
    // Letters, digits and units as the analyser shows them; the glyph fonts get their symbol codes.
    const std::u16string text = platform::Utf8ToUtf16("Quick Lumetra 0123 -12.5 dB 20 kHz");
    const std::u16string glyphs = u"abcdefghijkl-\uF064\uF4A8";
    for (const std::unique_ptr<uikit::TQuickFont>& alias : uikit::FontAliases) {
        TRow row;
        row.Name = alias->Name();
        row.Found = platform::IsExistingFile(platform::Utf16ToUtf8(alias->FileName()));
        row.Text = alias->Description.CacheOptions & fontcache::cofGlyphFont ? glyphs : text;
        row.Height = MinRow;
        LabelWidth = std::max(LabelWidth, int32_t(row.Name.size()) * 6);
        for (int32_t s = 0; s < FontScaleCount; ++s) {
            row.Fonts[s] = std::make_unique<uikit::TQuickFont>();
            row.Fonts[s]->SetName(row.Name);
            row.Fonts[s]->SetHeight(alias->Height() * FontScales[s]);
            int32_t w = 0, h = 0;
            if (row.Found) row.Fonts[s]->Measure(row.Text, 0, w, h);
            ColumnWidth[s] = std::max(ColumnWidth[s], std::clamp(w, 0, 4096));
            row.Height = std::max(row.Height, std::clamp(h, 0, 1024) + 2 * Pad);
        }
        Rows.push_back(std::move(row));
    }
    // A missing file shows as a note in the first column.
    ColumnWidth[0] = std::max(ColumnWidth[0], int32_t(NoFontFile.size()) * 6);
}

int32_t TFontSection::Width() const {
    int32_t w = LabelWidth;
    for (const int32_t c : ColumnWidth) w += Gap + c;
    return w;
}

int32_t TFontSection::Height() const {
    int32_t h = HeadHeight;
    for (const TRow& row : Rows) h += row.Height;
    return h;
}

void TFontSection::Draw(TDIB& Sheet, int32_t X, int32_t Y) {
    int32_t x = X + LabelWidth;
    for (int32_t s = 0; s < FontScaleCount; ++s) {
        x += Gap;
        DrawLabel(Sheet, x, Y, FontScaleNames[s], 0xFFB8C4D0);
        x += ColumnWidth[s];
    }
    int32_t y = Y + HeadHeight;
    for (size_t i = 0; i < Rows.size(); ++i) {
        TRow& row = Rows[i];
        // Alternate rows on a lighter band, so that each line reads against its own label.
        if (i % 2 == 0) Sheet.FillRect(TRect{X, y, X + Width(), y + row.Height}, 0xFF1F2329, 256);
        DrawLabel(Sheet, X, y + (row.Height - 7) / 2, row.Name, 0xFFB8C4D0);
        x = X + LabelWidth;
        for (int32_t s = 0; s < FontScaleCount; ++s) {
            x += Gap;
            if (row.Found) {
                // Vertically centred in the row; clipped to its cell so that nothing reaches a neighbour.
                TRect cell{x, y, x + ColumnWidth[s], y + row.Height};
                Sheet.DrawText(row.Fonts[s].get(), row.Text, cell, graphics::dtClipToRect | 0x18, 0xFFF0F0F0, 256);
            } else if (s == 0) {
                DrawLabel(Sheet, x, y + (row.Height - 7) / 2, NoFontFile, 0xFF8090A0);
            }
            x += ColumnWidth[s];
        }
        y += row.Height;
    }
}

}  // namespace

int RunGallery(int Argc, char** Argv, int First) {
    std::string outPath;
    TArgs args(Argc, Argv, First);
    while (!args.Done()) {
        if (args.IsOption()) throw EUsage("unknown option " + args.Next());
        std::string word = args.Next();
        if (!outPath.empty()) throw EUsage("unexpected argument \"" + word + "\"");
        outPath = std::move(word);
    }
    if (outPath.empty()) throw EUsage("no output file given (lumetra gallery --help)");

    TFontsSession session;
    TFontSection fonts;
    constexpr int32_t columns = 5, gap = 8, labelHeight = 14, margin = 12, header = 30;
    constexpr int32_t tileWidth = Cell + gap + 2 * Cell, tileHeight = labelHeight + 2 * Cell;
    constexpr int32_t count = int32_t(std::size(Samples)), rows = (count + columns - 1) / columns;
    const int32_t primitivesHeight = header + margin + rows * tileHeight + (rows - 1) * 2 * gap + margin;
    const int32_t fontsTop = primitivesHeight + margin + header;
    const int32_t primitivesWidth = 2 * margin + columns * tileWidth + (columns - 1) * 2 * gap;
    const int32_t width = std::max(primitivesWidth, 2 * margin + fonts.Width());
    const int32_t height = fontsTop + fonts.Height() + margin;
    TDIB sheet(width, height, 32, true);
    sheet.FillRect(TRect{0, 0, width, height}, 0xFF15181C, 256);
    DrawLabel(sheet, margin, 8, "Drawing primitives at 1x and 2x", 0xFFE8E8E8, 2);
    DrawLabel(sheet, margin, primitivesHeight + margin + 8, "Font aliases at 1x, 1.5x and 2x", 0xFFE8E8E8, 2);
    fonts.Draw(sheet, margin, fontsTop);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = margin + (i % columns) * (tileWidth + 2 * gap);
        const int32_t y = header + margin + (i / columns) * (tileHeight + 2 * gap);
        DrawLabel(sheet, x, y, Samples[i].Name, 0xFFB8C4D0);
        for (int32_t s = 1; s <= 2; ++s) {
            const int32_t cx = s == 1 ? x : x + Cell + gap, cy = y + labelHeight;
            sheet.FillRect(TRect{cx, cy, cx + Cell * s, cy + Cell * s}, 0xFF2A3038, 256);
            // Each sample draws in its own cell: origin at the cell's corner, clip on the cell.
            sheet.MoveOrigin(cx, cy);
            sheet.SetClipRect(TRect{0, 0, Cell * s, Cell * s});
            Samples[i].Draw(sheet, s);
            sheet.SetBlendMode(graphics::bmBlend);
            sheet.MoveOrigin(-cx, -cy);
            sheet.ResetClipRect();
        }
    }
    AppendControlsPage(sheet);
    AppendValueControlsPage(sheet);
    sheet.MakeOpaque(TRect{0, 0, sheet.Width, sheet.Height});
    const std::vector<uint8_t> png = graphics::SavePNG(sheet);
    WriteFileOrFail(outPath, png.data(), png.size());
    return 0;
}

}  // namespace lumetra
