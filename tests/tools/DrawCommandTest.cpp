// lumetra draw and gallery, run as a user runs them: the scene contract's errors, the exact bytes
// of --raw against a plain model of the fills, copies, clip and origin, the PNG against the raw
// bytes, every drawing call of the scene format at least once, and where text lands.
#include <gtest/gtest.h>

#include "ToolRun.h"
#include "support/Png.h"
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

// ---- running the tool --------------------------------------------------------------------------

bool Exists(const std::string& Path) { return std::ifstream(Path).good(); }

// Binary mode and a whole-string write keep the bytes as the test spelled them, which matters for
// the scenes with invalid UTF-8. Writing the same Name again replaces the earlier file.
std::string WriteText(const std::string& Name, const std::string& Text) {
    const std::string path = TempDir() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path;
}

// Png and Raw hold the contents of the two output files, not their paths. Either is empty when the
// run left no such file, and that is how the error tests see that nothing was written.
struct TDrawn {
    TRun Run;
    std::string Png, Raw;
};

// Draws Scene with fresh output names, so a leftover from an earlier case cannot pass for output.
TDrawn Draw(const std::string& Scene) {
    // Counts over the whole test program, so the third scene drawn uses d3.json, d3.png and
    // d3.bgra whichever test asked for it.
    static int serial = 0;
    const std::string base = TempDir() + "/d" + std::to_string(++serial);
    const std::string scene = WriteText("d" + std::to_string(serial) + ".json", Scene);
    TDrawn d;
    d.Run = Lumetra("draw " + scene + " --out " + base + ".png --raw " + base + ".bgra");
    // A missing file is an expected outcome here, so it is looked for first and the string simply
    // stays empty; the caller decides from Run.Status whether that is right.
    if (Exists(base + ".png")) d.Png = Slurp(base + ".png");
    if (Exists(base + ".bgra")) d.Raw = Slurp(base + ".bgra");
    return d;
}

// Builds the scene by joining text, without checking or escaping anything, so that the error tests
// can pass sizes, depths and colours the tool must refuse. Ops is a comma-separated list without
// its brackets. An empty Clear leaves the key out altogether: Scene(2, 2, 24, "", "") gives
// {"width":2,"height":2,"bits":24,"ops":[]}.
std::string Scene(int W, int H, int Bits, const std::string& Clear, const std::string& Ops) {
    std::string s =
        "{\"width\":" + std::to_string(W) + ",\"height\":" + std::to_string(H) + ",\"bits\":" + std::to_string(Bits);
    if (!Clear.empty()) s += ",\"clear\":\"" + Clear + "\"";
    return s + ",\"ops\":[" + Ops + "]}";
}

// Pads to eight digits, so 0x10 becomes "0x00000010". That is ten characters and a terminator,
// which fits the sixteen-byte buffer.
std::string Hex(uint32_t C) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", C);
    return buf;
}

// Edges in the order left, top, right, bottom, with no spaces: RectText(0, 0, 2, 3) gives
// [0,0,2,3]. The values go in unchecked, so inverted rectangles pass through to the tool.
std::string RectText(int L, int T, int R, int B) {
    return "[" + std::to_string(L) + "," + std::to_string(T) + "," + std::to_string(R) + "," + std::to_string(B) + "]";
}

// Every opaque pixel of the PNG (each one when it has no alpha) carries the raw bitmap's red,
// green and blue.
void ExpectPngMatchesRaw(const TDrawn& D, int W, int H, int Bits) {
    // An ASSERT in here leaves only this helper; the calling test goes on with its next statement.
    TPng png;
    std::string error;
    ASSERT_TRUE(ReadPng(D.Png, png, &error)) << error;
    ASSERT_EQ(png.Width, W);
    ASSERT_EQ(png.Height, H);
    // The raw bitmap has three or four bytes a pixel, while ReadPng delivers four whatever the
    // file held, so the two buffers are walked with different strides.
    const size_t n = size_t(Bits / 8), m = 4;
    // The exact size also shows that raw rows follow each other without padding: 5 x 3 pixels at
    // 24 bits must be 45 bytes. The loop below reads the buffer on the strength of this check.
    ASSERT_EQ(D.Raw.size(), size_t(W) * H * n);
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(D.Raw.data()) + i * n;
        const uint8_t* p = png.Rgba.data() + i * m;
        // Colours under partial alpha are not compared; for those pixels only the comparison of
        // the raw bytes in the tests themselves counts.
        if (p[3] != 255) continue;
        // The raw bytes run blue, green, red and the PNG's run red, green, blue, so index 0 on one
        // side meets index 2 on the other.
        ASSERT_EQ(p[0], r[2]) << "pixel " << i;
        ASSERT_EQ(p[1], r[1]) << "pixel " << i;
        ASSERT_EQ(p[2], r[0]) << "pixel " << i;
    }
}

// ---- a plain model of the fills, copies, blend modes, clip and origin --------------------------

uint8_t Sat(int V) { return uint8_t(std::clamp(V, 0, 255)); }
// Byte K counted from the low end, which is the order of the bytes in a raw pixel: for 0x11223344,
// K 0 gives 0x44 (blue) and K 3 gives 0x11 (alpha).
int ByteOf(uint32_t C, int K) { return int(C >> (8 * K) & 255); }

// A slow, simple version of the drawing calls, kept in the same layout as the tool's raw output so
// that Bytes() can be compared directly. Calls take drawing coordinates; adding OX and OY gives
// the bitmap pixel. The clip is kept in drawing coordinates too and stays inside the bitmap, and
// At depends on that because it checks no bounds.
struct TModel {
    int W = 0, H = 0, N = 0;
    std::vector<uint8_t> Px;
    int OX = 0, OY = 0, Mode = 0, Channel = 0;
    int CL = 0, CT = 0, CR = 0, CB = 0;  // clip, drawing coordinates

    TModel(int W, int H, int Bits, uint32_t Clear) : W(W), H(H), N(Bits / 8), Px(size_t(W) * H * size_t(Bits / 8)) {
        // Repeats the N low bytes of Clear over the buffer. At 24 bits the index runs 0, 1, 2, 0,
        // so the high byte of the colour is never used.
        for (size_t i = 0; i < Px.size(); ++i) Px[i] = uint8_t(ByteOf(Clear, int(i % size_t(N))));
        ResetClip();
    }
    // The whole bitmap seen from the moved origin: with W 10 and OX 2 the clip runs from -2 to 8.
    // The origin itself is left where it is.
    void ResetClip() { CL = -OX, CT = -OY, CR = W - OX, CB = H - OY; }
    // Callers must have clipped first, as Fill and the target side of Copy do; a coordinate
    // outside the bitmap would index a wrong pixel or run off the buffer.
    uint8_t* At(int X, int Y) { return &Px[(size_t(Y + OY) * W + size_t(X + OX)) * size_t(N)]; }
    // Narrows the caller's edges in place and returns false when nothing is left, which also
    // covers rectangles given inside out. The edges are 64-bit because Copy may add a width to a
    // position near the end of the 32-bit range.
    bool Clip(int64_t& L, int64_t& T, int64_t& R, int64_t& B) const {
        L = std::max<int64_t>(L, CL), T = std::max<int64_t>(T, CT), R = std::min<int64_t>(R, CR),
        B = std::min<int64_t>(B, CB);
        return L < R && T < B;
    }
    // Replaces the earlier clip instead of intersecting with it, and cuts the new one to the
    // bitmap, so a later wider clip can open the area up again.
    void SetClip(int L, int T, int R, int B) {
        CL = std::max(L, -OX), CT = std::max(T, -OY), CR = std::min(R, W - OX), CB = std::min(B, H - OY);
        // An empty or inverted clip collapses to zero size, after which Clip refuses every
        // rectangle until the clip is set or reset.
        if (CL >= CR || CT >= CB) CR = CL, CB = CT;
    }
    // The clip edges move against the origin so that the clip stays on the same bitmap pixels.
    // After Move(2, 0) a left edge of 0 becomes -2, and -2 + 2 is still bitmap column 0.
    void Move(int DX, int DY) { OX += DX, OY += DY, CL -= DX, CR -= DX, CT -= DY, CB -= DY; }

    // Alpha is a weight out of 256, where 256 and above mean full strength and 0 and below draw
    // nothing. The top byte of C is not used as opacity; on 32 bits it is one more channel that
    // gets filled like the others.
    void Fill(int64_t L, int64_t T, int64_t R, int64_t B, uint32_t C, int Alpha) {
        if (Alpha <= 0 || !Clip(L, T, R, B)) return;
        Alpha = std::min(Alpha, 256);
        for (int64_t y = T; y < B; ++y)
            for (int64_t x = L; x < R; ++x) {
                uint8_t* p = At(int(x), int(y));
                for (int k = 0; k < N; ++k) {
                    const int c = ByteOf(C, k);
                    // Mode 0 blends, 1 adds, 2 subtracts, and the remaining one moves a single
                    // channel towards the colour and leaves the others alone.
                    switch (Mode) {
                    case 0:
                        // The two products are shifted separately, and that rounding is part of
                        // what is compared. With old and new value both 1 and Alpha 128, each half
                        // gives 128 >> 8 = 0 and the result is 0, whereas adding before the shift
                        // would give 1.
                        p[k] = Alpha >= 256 ? uint8_t(c) : Sat((p[k] * (256 - Alpha) >> 8) + (c * Alpha >> 8));
                        break;
                    case 1: p[k] = Sat(p[k] + (c * Alpha >> 8)); break;
                    // The scaled amount is taken away and the result stops at 0: 64 less 255 * 77
                    // >> 8 = 76 gives 0, not a wrapped 244.
                    case 2: p[k] = Sat(p[k] - (c * Alpha >> 8)); break;
                    default:
                        // The division truncates towards zero, so the two directions round
                        // differently even at Alpha 256. From 10 towards 4 it is (1536 + 255) /
                        // 256 = 6 and lands on 4; from 4 towards 10 it is (-1536 + 255) / 256 = -5
                        // and stops at 9. The tool's bytes are compared with exactly this, so a
                        // tidier formula would break the match.
                        if (k == Channel) p[k] = Sat(p[k] - (Alpha * (p[k] - c) + 255) / 256);
                    }
                }
            }
    }

    // Source rectangle (in Source's drawing coordinates, inside it) to (X, Y).
    void Copy(TModel& Source, int X, int Y, int L, int T, int R, int B) {
        // Only the target is clipped; the caller has to keep the source rectangle inside Source.
        // Blend mode and channel play no part in a copy.
        int64_t dl = X, dt = Y, dr = int64_t(X) + (R - L), db = int64_t(Y) + (B - T);
        // The unclipped corner is remembered because Clip changes dl and dt. With X -2, L 0 and a
        // clip starting at 0, the first pixel drawn is x 0 and has to come from source column 0 +
        // (0 - -2) = 2.
        const int64_t x0 = dl, y0 = dt;
        if (!Clip(dl, dt, dr, db)) return;
        for (int64_t y = dt; y < db; ++y)
            for (int64_t x = dl; x < dr; ++x) {
                const uint8_t* s = Source.At(int(L + (x - x0)), int(T + (y - y0)));
                uint8_t* d = At(int(x), int(y));
                for (int k = 0; k < 3; ++k) d[k] = s[k];
                // The colour bytes are the same for both depths and only the fourth differs: a
                // 24-bit source has no alpha to give, so a 32-bit target gets 255, and a 24-bit
                // target drops the source's alpha.
                if (N == 4) d[3] = Source.N == 4 ? s[3] : 255;
            }
    }

    // The bytes exactly as a --raw file should hold them.
    std::string Bytes() const { return std::string(Px.begin(), Px.end()); }
};

// ---- errors ------------------------------------------------------------------------------------

TEST(LumetraDraw, BadScenesExitTwoWithOneLineAndWriteNothing) {
    // A correct operation, put in front of the unknown one in a case below, so that the scene goes
    // wrong only at its second step and must still leave no output.
    const std::string fill = "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0xFF00FF00\",\"alpha\":256}";
    // A valid 24-bit scene, used as the source that AlphaDraw has to refuse because it carries no
    // alpha.
    const std::string nested24 = Scene(2, 2, 24, "", "");
    // Limits are tried just past their edge. Width 16385 breaks the limit on one side, while 16384
    // x 1025 keeps each side within it and goes wrong on the total, 16,793,600 pixels, one row
    // more than 16384 x 1024. The channel cases do the same by depth: 3 is refused on 24 bits,
    // which have channels 0 to 2, and 4 on 32 bits.
    const struct {
        const char* Label;
        std::string Text;
    } cases[] = {
        {"not JSON", "{\"width\": 4,"},
        {"not JSON: trailing comma", "[1,]"},
        {"not JSON: text after", Scene(2, 2, 24, "", "") + " x"},
        {"not JSON: bad escape", "{\"width\":\"\\q\"}"},
        {"not JSON: leading zero", "{\"width\":04}"},
        {"not JSON: duplicate key", "{\"width\":4,\"width\":4,\"height\":4,\"bits\":24,\"ops\":[]}"},
        {"not JSON: too deep", std::string(100, '[') + std::string(100, ']')},
        {"not JSON: empty", ""},
        {"not JSON: duplicate key with a line break", "{\"a\\nb\":1,\"a\\nb\":2}"},
        {"not an object", "[1, 2]"},
        {"not an object: number", "42"},
        {"missing width", "{\"height\":4,\"bits\":24,\"ops\":[]}"},
        {"missing ops", "{\"width\":4,\"height\":4,\"bits\":24}"},
        {"missing bits", "{\"width\":4,\"height\":4,\"ops\":[]}"},
        {"width a string", "{\"width\":\"4\",\"height\":4,\"bits\":24,\"ops\":[]}"},
        {"width fractional", "{\"width\":4.5,\"height\":4,\"bits\":24,\"ops\":[]}"},
        {"width 0", Scene(0, 4, 24, "", "")},
        {"width 16385", Scene(16385, 1, 24, "", "")},
        {"height negative", Scene(4, -1, 24, "", "")},
        {"too many pixels", Scene(16384, 1025, 24, "", "")},
        {"bits 16", Scene(4, 4, 16, "", "")},
        {"bits 32.5", "{\"width\":4,\"height\":4,\"bits\":32.5,\"ops\":[]}"},
        {"clear not hex", Scene(4, 4, 24, "red", "")},
        {"clear without digits", Scene(4, 4, 24, "0x", "")},
        {"clear nine digits", Scene(4, 4, 24, "0x123456789", "")},
        {"clear a number", "{\"width\":4,\"height\":4,\"bits\":24,\"clear\":255,\"ops\":[]}"},
        {"ops not an array", "{\"width\":4,\"height\":4,\"bits\":24,\"ops\":{}}"},
        {"op not an object", Scene(4, 4, 24, "", "3")},
        {"op without name", Scene(4, 4, 24, "", "{\"rect\":[0,0,1,1]}")},
        {"op name a number", Scene(4, 4, 24, "", "{\"op\":7}")},
        {"unknown op", Scene(4, 4, 24, "", fill + ",{\"op\":\"FloodFill\"}")},
        {"unknown op with a line break", Scene(4, 4, 24, "", "{\"op\":\"Fill\\nRect\"}")},
        {"unknown key with a line break", Scene(4, 4, 24, "", "{\"op\":\"ResetClipRect\",\"a\\nb\":1}")},
        {"unknown key", Scene(4, 4, 24, "", "{\"op\":\"ResetClipRect\",\"rect\":[0,0,1,1]}")},
        {"missing argument", Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0x1\"}")},
        {"colour without 0x",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"FF00FF\",\"alpha\":9}")},
        {"colour bad digit",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0xFG\",\"alpha\":9}")},
        {"colour a number", Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":16,\"alpha\":9}")},
        {"alpha fractional",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0x1\",\"alpha\":0.5}")},
        {"alpha above 32 bits",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0x1\",\"alpha\":2147483648}")},
        {"alpha a boolean",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0x1\",\"alpha\":true}")},
        {"rect of three", Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2],\"color\":\"0x1\",\"alpha\":9}")},
        {"rect with a string",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,\"2\"],\"color\":\"0x1\",\"alpha\":9}")},
        {"rect beyond 32 bits",
         Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,4294967296],\"color\":\"0x1\",\"alpha\":9}")},
        {"mode 4", Scene(4, 4, 24, "", "{\"op\":\"SetBlendMode\",\"mode\":4}")},
        {"mode -1", Scene(4, 4, 32, "", "{\"op\":\"SetBlendMode\",\"mode\":-1}")},
        {"channel 3 on 24 bits", Scene(4, 4, 24, "", "{\"op\":\"SetBlendMode\",\"mode\":3,\"channelIndex\":3}")},
        {"channel 4 on 32 bits", Scene(4, 4, 32, "", "{\"op\":\"SetBlendMode\",\"mode\":3,\"channelIndex\":4}")},
        {"channel -1", Scene(4, 4, 32, "", "{\"op\":\"SetBlendMode\",\"mode\":0,\"channelIndex\":-1}")},
        {"source not a scene",
         Scene(4, 4, 24, "", "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"source\":[]}")},
        {"bad nested scene", Scene(4, 4, 24, "",
                                   "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"source\":" +
                                       Scene(4, 4, 8, "", "") + "}")},
        {"bad op in a nested scene", Scene(4, 4, 24, "",
                                           "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"source\":" +
                                               Scene(4, 4, 24, "", "{\"op\":\"Nope\"}") + "}")},
        {"curve 4",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"EdgeColumn\",\"x\":1,\"y1\":0,\"y2\":2,\"bottom\":3,\"color\":\"0x1\",\"curve\":4,\"alpha\":256}")},
        {"curve -1",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"EdgeColumn\",\"x\":1,\"y1\":0,\"y2\":2,\"bottom\":3,\"color\":\"0x1\",\"curve\":-1,\"alpha\":256}")},
        {"x a string", Scene(4, 4, 24, "", "{\"op\":\"PutPixel\",\"x\":\"1\",\"y\":0,\"color\":\"0x1\"}")},
        {"squared a number",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"RadialFade\",\"cX\":1,\"cY\":1,\"innerRadius\":0,\"radius\":2,\"color\":\"0x1\",\"opacity\":1,\"squared\":1}")},
        {"corner flag a string",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"RoundFillRect\",\"rect\":[0,0,4,4],\"radius\":1,\"color\":\"0x1\",\"alpha\":9,\"topLeft\":\"yes\",\"topRight\":true,\"bottomLeft\":true,\"bottomRight\":true}")},
        {"radius fractional",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"RoundFillRect\",\"rect\":[0,0,4,4],\"radius\":1.5,\"color\":\"0x1\",\"alpha\":9,\"topLeft\":true,\"topRight\":true,\"bottomLeft\":true,\"bottomRight\":true}")},
        {"opacity a string",
         Scene(
             4, 4, 24, "",
             "{\"op\":\"Disc\",\"cX\":1,\"cY\":1,\"innerRadius\":0,\"radius\":2,\"color\":\"0x1\",\"opacity\":\"1\"}")},
        {"AlphaDraw onto 24 bits",
         Scene(4, 4, 24, "", "{\"op\":\"AlphaDraw\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"alpha\":256}")},
        {"AlphaDraw from 24 bits",
         Scene(4, 4, 32, "",
               "{\"op\":\"AlphaDraw\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"alpha\":256,\"source\":" + nested24 +
                   "}")},
        {"AlphaDraw 32 onto 24",
         Scene(4, 4, 24, "",
               "{\"op\":\"AlphaDraw\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"alpha\":256,\"source\":" +
                   Scene(2, 2, 32, "", "") + "}")},
        {"origin moved too far", Scene(4, 4, 24, "", "{\"op\":\"MoveOrigin\",\"dX\":2147483647,\"dY\":0}")},
    };
    for (const auto& c : cases) {
        const TDrawn d = Draw(c.Text);
        EXPECT_EQ(d.Run.Status, 2) << c.Label << ": " << d.Run.Err;
        // Several cases put a line break inside a key or an operation name. Counting exactly one
        // newline shows that such a name is not echoed raw, which would split the message over two
        // lines.
        EXPECT_EQ(std::count(d.Run.Err.begin(), d.Run.Err.end(), '\n'), 1) << c.Label << ": " << d.Run.Err;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(d.Run.Err.rfind("lumetra draw: ", 0), 0u) << c.Label << ": " << d.Run.Err;
        EXPECT_TRUE(d.Png.empty() && d.Raw.empty()) << c.Label;
    }
}

// The messages name the place and the fault; JSON faults their line and column.
TEST(LumetraDraw, ErrorMessagesNameThePlace) {
    // Whole messages are compared, so rewording one in the tool means changing it here. Lines and
    // columns count from 1: the text {"width": 4, has 12 characters, so its unexpected end is
    // reported at column 13. Nested faults carry the path down to them, as in ops[0].source.
    const struct {
        std::string Text, Message;
    } cases[] = {
        {"{\"width\": 4,", "not JSON: line 1, column 13: unexpected end of text, expected a key"},
        {"{\n  \"width\": 4,\n  \"height\": 04}", "not JSON: line 3, column 13: invalid number (leading zero)"},
        {"{\"a\": \"\\ud800\"}", "not JSON: line 1, column 8: unpaired surrogate in a \\u escape"},
        {"{\"a\": [1 2]}", "not JSON: line 1, column 10: expected ',' or ']'"},
        {"{\"a\": 1, \"a\": 2}", "not JSON: line 1, column 10: duplicate key \"a\""},
        {"{\"a\": tru}", "not JSON: line 1, column 7: expected a value"},
        {"{\"a\": \"x\ty\"}", "not JSON: line 1, column 9: control character in a string"},
        {"{\"a\": 1e999}", "not JSON: line 1, column 7: number out of range"},
        {"{\"a\": \"\xC0\xAF\"}", "not JSON: line 1, column 8: invalid UTF-8 in a string"},
        {"{} {}", "not JSON: line 1, column 4: unexpected text after the value"},
        {"[]", "scene: must be an object, got an array"},
        {"{\"height\":4,\"bits\":24,\"ops\":[]}", "scene: \"width\" is missing"},
        {Scene(4, 4, 24, "", "{\"op\":\"Disc\",\"cX\":1}"), "ops[0] (Disc): \"cY\" is missing"},
        {Scene(4, 4, 24, "", "{\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"color\":\"0x1\",\"alpha\":0.5}"),
         "ops[0] (FillRect): \"alpha\" must be a 32-bit integer, got 0.5"},
        {Scene(4, 4, 24, "", "{\"op\":\"SetBlendMode\",\"mode\":3,\"channelIndex\":3}"),
         "ops[0] (SetBlendMode): \"channelIndex\" must be from 0 to 2, got 3"},
        {Scene(4, 4, 24, "", "{\"op\":\"ResetClipRect\"},{\"op\":\"Frob\"}"), "ops[1]: unknown op \"Frob\""},
        {Scene(4, 4, 24, "",
               "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"source\":" +
                   Scene(2, 2, 24, "0xZ", "") + "}"),
         "ops[0].source: \"clear\" must be a colour \"0x\" + 1 to 8 hex digits, got \"0xZ\""},
    };
    for (const auto& c : cases) {
        // The path is part of the expected message, so the scene is written here instead of going
        // through Draw, which keeps its file names to itself.
        const std::string path = WriteText("message.json", c.Text);
        const TRun r = Lumetra("draw " + path + " --out " + TempDir() + "/message.png");
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, "lumetra draw: " + path + ": " + c.Message + "\n");
    }
}

TEST(LumetraDraw, NestingAndThePixelBudgetAreBounded) {
    // Nine nested sources: one level too deep.
    std::string s = Scene(2, 2, 24, "", "");
    // Each round wraps the scene so far as the source of a new one, so after the loop the original
    // scene sits nine sources down.
    for (int i = 0; i < 9; ++i)
        s = Scene(2, 2, 24, "", "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,2,2],\"source\":" + s + "}");
    TDrawn d = Draw(s);
    EXPECT_EQ(d.Run.Status, 2) << d.Run.Err;
    EXPECT_NE(d.Run.Err.find("nested deeper"), std::string::npos) << d.Run.Err;
    // Eight are fine, and the innermost colour travels up.
    s = Scene(2, 2, 24, "0x123456", "");
    // Every level copies its full 2 x 2 source, so the colour cleared at the bottom must arrive
    // unchanged at the top; losing any one level would leave zero bytes there instead.
    for (int i = 0; i < 8; ++i)
        s = Scene(2, 2, 24, "", "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,2,2],\"source\":" + s + "}");
    d = Draw(s);
    ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
    // The model needs no copies: if all eight levels worked, the outcome equals a plain clear,
    // bytes 56 34 12 for each pixel.
    EXPECT_EQ(d.Raw, TModel(2, 2, 24, 0x123456).Bytes());
    // Many full-size sources exceed the run's pixel budget instead of running for ever.
    const std::string big = Scene(4096, 4096, 24, "", "");
    // Five sources of 4096 x 4096 are 83,886,080 pixels together, although each copy takes a
    // single pixel from its source and the target is 1 x 1. The refusal therefore has to come from
    // the size of the sources and not from the area copied.
    std::string ops;
    for (int i = 0; i < 5; ++i)
        ops += std::string(i ? "," : "") +
               "{\"op\":\"CopyRect\",\"x\":0,\"y\":0,\"sourceRect\":[0,0,1,1],\"source\":" + big + "}";
    d = Draw(Scene(1, 1, 24, "", ops));
    EXPECT_EQ(d.Run.Status, 2) << d.Run.Err;
    EXPECT_NE(d.Run.Err.find("pixels in all"), std::string::npos) << d.Run.Err;
}

TEST(LumetraDraw, CommandLineErrors) {
    // A scene that is itself fine, so that in the runs below the failure can only come from the
    // command line or from a path.
    const std::string scene = WriteText("ok.json", Scene(2, 2, 24, "", ""));
    for (const std::string& args :
         std::vector<std::string>{"draw", "draw " + scene, "draw --out x.png", "draw " + scene + " --out",
                                  "draw " + scene + " --out " + TempDir() + "/a.png --bogus",
                                  "draw /nonexistent/scene.json --out " + TempDir() + "/b.png",
                                  "draw " + scene + " " + scene + " --out " + TempDir() + "/c.png",
                                  "draw " + scene + " --out /nonexistent/dir/d.png"}) {
        const TRun r = Lumetra(args);
        EXPECT_EQ(r.Status, 2) << args << ": " << r.Err;
        // One line on standard error here as well, so a mistake in the arguments does not print
        // the full help text.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << args << ": " << r.Err;
    }
    // Only the refused runs that named a PNG in the scratch folder can be checked for leftovers. A
    // wrong option, a missing scene and a second scene must all stop the tool before it leaves a
    // picture behind.
    EXPECT_FALSE(Exists(TempDir() + "/a.png") || Exists(TempDir() + "/b.png") || Exists(TempDir() + "/c.png"));
    // A raw file that cannot be written takes the PNG with it.
    const TRun r = Lumetra("draw " + scene + " --out " + TempDir() + "/e.png --raw /nonexistent/dir/e.bgra");
    // The PNG path is good here and only the raw path is bad, so a tool that wrote the PNG and
    // then stopped would leave e.png for the check below to find.
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_FALSE(Exists(TempDir() + "/e.png"));
    // Asking for help is a success with status 0, unlike the faulty command lines above.
    EXPECT_EQ(Lumetra("draw --help").Status, 0);
    EXPECT_EQ(Lumetra("gallery --help").Status, 0);
}

// ---- exact bytes -------------------------------------------------------------------------------

TEST(LumetraDraw, ClearFillsEveryPixelOnBothDepths) {
    for (int bits : {24, 32}) {
        // Four different bytes in the clear colour, so that swapped channels or a wrong byte order
        // cannot go unnoticed.
        const TDrawn d = Draw(Scene(5, 3, bits, "0x11223344", ""));
        ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
        EXPECT_EQ(d.Raw, TModel(5, 3, bits, 0x11223344).Bytes()) << bits;
        // Spelled out as literal bytes, so the byte order is checked without help from the model.
        // At 32 bits they are one pixel, blue first and alpha last; at 24 bits they are a pixel of
        // three bytes and the first byte of the next, which is 0x44 again.
        EXPECT_EQ(d.Raw.substr(0, 4), bits == 32 ? std::string("\x44\x33\x22\x11") : std::string("\x44\x33\x22\x44"));
        ExpectPngMatchesRaw(d, 5, 3, bits);
    }
    // Without clear every byte starts at zero.
    const TDrawn d = Draw(Scene(3, 1, 32, "", ""));
    // Three pixels of four bytes: the alpha byte starts at zero too, so an uncleared 32-bit bitmap
    // is transparent and not black.
    EXPECT_EQ(d.Raw, std::string(12, '\0'));
}

TEST(LumetraDraw, FillRectBlendModesAndChannels) {
    // Ops is what the tool is told and Model repeats the same steps on a TModel. The two have to
    // be kept in step by hand; nothing derives one from the other.
    struct TCase {
        const char* Label;
        int Bits;
        std::string Ops;
        std::function<void(TModel&)> Model;
    };
    // Covers columns 1 to 3 and rows 1 to 2 of the 5 x 4 bitmap, leaving a border on every side,
    // so an edge that is off by one shows.
    const std::string base = "{\"op\":\"FillRect\",\"rect\":[1,1,4,3],\"color\":\"0x80F01020\",\"alpha\":256}";
    auto fill = [](const char* R, uint32_t C, int A) {
        return std::string("{\"op\":\"FillRect\",\"rect\":") + R + ",\"color\":\"" + Hex(C) +
               "\",\"alpha\":" + std::to_string(A) + "}";
    };
    // The numbers start from the clear colour 0x7F808182. Half fill: blue 0x82 gives 65 + 96 =
    // 161. Add: 130 + 240 stops at 255. Subtract: red falls from 128 to 64, and where the second
    // fill overlaps, 64 - 76 stops at 0. In the case about keeping the index, the later
    // SetBlendMode calls give no channelIndex, and index 3 must survive them.
    const TCase cases[] = {
        {"opaque fill", 32, base, [](TModel& m) { m.Fill(1, 1, 4, 3, 0x80F01020, 256); }},
        {"half fill", 24, fill("[0,0,5,4]", 0xFF8040C0, 128), [](TModel& m) { m.Fill(0, 0, 5, 4, 0xFF8040C0, 128); }},
        {"alpha above 256 is opaque", 32, fill("[0,0,2,2]", 0x01020304, 1000),
         [](TModel& m) { m.Fill(0, 0, 2, 2, 0x01020304, 256); }},
        {"alpha 0 and below draw nothing", 32,
         fill("[0,0,5,4]", 0xFFFFFFFF, 0) + "," + fill("[0,0,5,4]", 0xFFFFFFFF, -7), [](TModel&) {}},
        {"add saturates", 32,
         "{\"op\":\"SetBlendMode\",\"mode\":1}," + fill("[0,0,5,4]", 0xF0F0F0F0, 256) + "," +
             fill("[2,0,5,4]", 0x10203040, 100),
         [](TModel& m) { m.Mode = 1, m.Fill(0, 0, 5, 4, 0xF0F0F0F0, 256), m.Fill(2, 0, 5, 4, 0x10203040, 100); }},
        {"subtract clamps", 24,
         "{\"op\":\"SetBlendMode\",\"mode\":2}," + fill("[0,0,3,4]", 0x00405060, 256) + "," +
             fill("[1,1,5,4]", 0x00FF0101, 77),
         [](TModel& m) { m.Mode = 2, m.Fill(0, 0, 3, 4, 0x00405060, 256), m.Fill(1, 1, 5, 4, 0x00FF0101, 77); }},
        {"single channel red", 24,
         "{\"op\":\"SetBlendMode\",\"mode\":3,\"channelIndex\":2}," + fill("[0,0,5,4]", 0x00FF0000, 256) + "," +
             fill("[0,0,2,4]", 0x00000000, 200),
         [](TModel& m) { m.Mode = 3, m.Channel = 2, m.Fill(0, 0, 5, 4, 0x00FF0000, 256), m.Fill(0, 0, 2, 4, 0, 200); }},
        {"single channel alpha keeps its index", 32,
         "{\"op\":\"SetBlendMode\",\"mode\":3,\"channelIndex\":3},{\"op\":\"SetBlendMode\",\"mode\":0},{\"op\":\"SetBlendMode\",\"mode\":3}," +
             fill("[0,0,5,4]", 0x10FFFFFF, 256),
         [](TModel& m) { m.Mode = 3, m.Channel = 3, m.Fill(0, 0, 5, 4, 0x10FFFFFF, 256); }},
        {"24 bits ignore the high byte", 24, fill("[0,0,5,4]", 0xAB010203, 256),
         [](TModel& m) { m.Fill(0, 0, 5, 4, 0x00010203, 256); }},
    };
    for (const TCase& c : cases) {
        const TDrawn d = Draw(Scene(5, 4, c.Bits, "0x7F808182", c.Ops));
        ASSERT_EQ(d.Run.Status, 0) << c.Label << ": " << d.Run.Err;
        // Has to start from the same size, depth and clear colour as the scene above, or every
        // byte outside the fills differs.
        TModel m(5, 4, c.Bits, 0x7F808182);
        c.Model(m);
        EXPECT_EQ(d.Raw, m.Bytes()) << c.Label;
        ExpectPngMatchesRaw(d, 5, 4, c.Bits);
    }
}

TEST(LumetraDraw, ClipOriginAndCopiesMatchAPlainModel) {
    // The fixed seed makes the scenes repeatable with a given standard library. All choices come
    // from this one stream, so adding, removing or reordering a pick changes everything drawn
    // after it.
    std::mt19937 rng(20240613);
    auto pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(rng); };
    // Both sides of each threshold: below zero, zero, the smallest visible weight, just under
    // full, full, and far above it.
    const int alphas[] = {-3, 0, 1, 64, 128, 255, 256, 4000};
    for (int round = 0; round < 24; ++round) {
        // Even rounds use 24 bits and odd rounds 32, twelve of each. Sizes go down to a single
        // pixel, where clips and copies are most likely to miss the bitmap altogether.
        const int bits = round % 2 ? 32 : 24, w = pick(1, 19), h = pick(1, 13);
        const uint32_t clear = uint32_t(rng());
        TModel m(w, h, bits, clear);
        std::string ops;
        // Each step goes into the scene text here and into the model straight after it, in the
        // same order. State such as clip, origin and blend mode carries over from step to step on
        // both sides.
        auto add = [&](const std::string& Op) { ops += (ops.empty() ? "" : ",") + Op; };
        for (int k = 0; k < 14; ++k) {
            // Three of the eight values are fills, two are copies, and one each goes to the blend
            // mode, to the clip, and to resetting the clip or moving the origin.
            const int kind = pick(0, 7);
            if (kind <= 2) {  // fills, often partly or wholly outside
                // Width and height may come out as -2 to 0, so inverted and empty rectangles turn
                // up among the ordinary ones.
                const int l = pick(-8, w + 4), t = pick(-8, h + 4), r = l + pick(-2, 20), b = t + pick(-2, 16);
                const uint32_t c = uint32_t(rng());
                const int a = alphas[pick(0, 7)];
                add("{\"op\":\"FillRect\",\"rect\":" + RectText(l, t, r, b) + ",\"color\":\"" + Hex(c) +
                    "\",\"alpha\":" + std::to_string(a) + "}");
                m.Fill(l, t, r, b, c, a);
            } else if (kind == 3) {
                // The highest channel depends on the depth, 2 or 3, because a larger index would
                // be refused and end the round with an error instead of a picture.
                const int mode = pick(0, 3), ch = pick(0, bits / 8 - 1);
                add("{\"op\":\"SetBlendMode\",\"mode\":" + std::to_string(mode) +
                    ",\"channelIndex\":" + std::to_string(ch) + "}");
                m.Mode = mode, m.Channel = ch;
            } else if (kind == 4) {
                // A clip may lie partly or wholly outside the bitmap, or be empty. After an empty
                // one the later steps draw nothing until another clip or a reset comes along.
                const int l = pick(-6, w), t = pick(-6, h), r = l + pick(-1, w + 6), b = t + pick(-1, h + 6);
                add("{\"op\":\"SetClipRect\",\"rect\":" + RectText(l, t, r, b) + ",\"flags\":0}");
                m.SetClip(l, t, r, b);
            } else if (kind == 5) {
                if (pick(0, 1)) {
                    add("{\"op\":\"ResetClipRect\"}");
                    m.ResetClip();
                } else {
                    // Moves add up over the round. Coordinates for later steps are still picked
                    // around the bitmap as if the origin had not moved, so more of them fall
                    // outside.
                    const int dx = pick(-5, 5), dy = pick(-5, 5);
                    add("{\"op\":\"MoveOrigin\",\"dX\":" + std::to_string(dx) + ",\"dY\":" + std::to_string(dy) + "}");
                    m.Move(dx, dy);
                }
            } else {  // a copy from a nested scene of either depth, its origin moved too
                // The source has its own depth, so all four pairings of 24 and 32 bits occur over
                // the rounds, and with them the rule for the missing alpha.
                const int sb = pick(0, 1) ? 24 : 32, sw = pick(1, 9), sh = pick(1, 9), ox = pick(-2, 2),
                          oy = pick(-2, 2);
                const uint32_t sc = uint32_t(rng()), fc = uint32_t(rng());
                // Builds the source exactly as its scene text below describes it: clear, fill the
                // left part, then move the origin. The fill has to come before the move in both
                // places.
                TModel s(sw, sh, sb, sc);
                s.Fill(0, 0, sw / 2 + 1, sh, fc, 256);
                s.Move(ox, oy);
                // The source rectangle is in the source's moved coordinates and must be non-empty
                // and inside it, as TModel::Copy requires. With sw 5 and ox 2 the visible columns
                // are -2 to 2, so sl is picked from -2 to 2 and sr from sl + 1 to 3.
                const int sl = pick(-ox, sw - ox - 1), st = pick(-oy, sh - oy - 1);
                const int sr = pick(sl + 1, sw - ox), sbm = pick(st + 1, sh - oy);
                // The target position, in contrast, may hang over any edge; cutting it there and
                // taking the matching part of the source is what this step tries out.
                const int x = pick(-6, w + 2), y = pick(-6, h + 2);
                const std::string src =
                    Scene(sw, sh, sb, Hex(sc),
                          "{\"op\":\"FillRect\",\"rect\":" + RectText(0, 0, sw / 2 + 1, sh) + ",\"color\":\"" +
                              Hex(fc) + "\",\"alpha\":256}," + "{\"op\":\"MoveOrigin\",\"dX\":" + std::to_string(ox) +
                              ",\"dY\":" + std::to_string(oy) + "}");
                add("{\"op\":\"CopyRect\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                    ",\"sourceRect\":" + RectText(sl, st, sr, sbm) + ",\"source\":" + src + "}");
                m.Copy(s, x, y, sl, st, sr, sbm);
            }
        }
        const TDrawn d = Draw(Scene(w, h, bits, Hex(clear), ops));
        ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
        // The failure prints the round and all its operations, enough to see what was drawn
        // without stepping through the generator. ASSERT stops at the first round that differs.
        ASSERT_EQ(d.Raw, m.Bytes()) << "round " << round << ": " << ops;
        ExpectPngMatchesRaw(d, w, h, bits);
    }
}

TEST(LumetraDraw, CopyRectFromItsOwnBitmap) {
    // Left half red, copied to the right half; with the origin moved the source moves too.
    const std::string ops =
        "{\"op\":\"FillRect\",\"rect\":[0,0,3,2],\"color\":\"0xFFFF0000\",\"alpha\":256},"
        "{\"op\":\"MoveOrigin\",\"dX\":1,\"dY\":0},"
        "{\"op\":\"CopyRect\",\"x\":3,\"y\":0,\"sourceRect\":[-1,0,1,2]}";
    // No source is given, so the bitmap copies from itself, and both rectangles go through the
    // moved origin. Source columns -1 and 0 are bitmap columns 0 and 1, and target x 3 is bitmap
    // column 4. The expected row is red, red, red, blue, red, red.
    for (int bits : {24, 32}) {
        const TDrawn d = Draw(Scene(6, 2, bits, "0xFF0000FF", ops));
        ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
        TModel m(6, 2, bits, 0xFF0000FF);
        m.Fill(0, 0, 3, 2, 0xFFFF0000, 256);
        m.Move(1, 0);
        // The model reads from a copy taken before the call, so its result cannot depend on the
        // order in which pixels are written.
        TModel snapshot = m;
        m.Copy(snapshot, 3, 0, -1, 0, 1, 2);
        EXPECT_EQ(d.Raw, m.Bytes()) << bits;
    }
}

TEST(LumetraDraw, HugeAndInvertedRectanglesAreClipped) {
    // The widest rectangles span 4294967295 columns, which does not fit a 32-bit integer, so
    // computing right minus left in 32 bits would go wrong. The others are inverted, wholly to the
    // right, or wholly to the left of the bitmap.
    const char* rects[] = {"[-2147483648,0,2147483647,10]",
                           "[-2147483648,-2147483648,2147483647,2147483647]",
                           "[2147483647,2147483647,-2147483648,-2147483648]",
                           "[5,5,2,2]",
                           "[100000,0,2147483647,3]",
                           "[-2147483648,1,-2147483647,2]"};
    for (int bits : {24, 32})
        for (const char* r : rects) {
            TModel m(6, 12, bits, 0x10203040);
            std::vector<int> e(4);
            // The model reads its edges from the same text that goes into the scene, so the two
            // cannot drift apart when a rectangle is changed.
            std::sscanf(r, "[%d,%d,%d,%d]", &e[0], &e[1], &e[2], &e[3]);
            // The edges widen to 64 bits on the way into Fill, and clipping then brings them
            // inside the bitmap before any pixel is addressed.
            m.Fill(e[0], e[1], e[2], e[3], 0xFFEEDDCC, 256);
            const std::string fill =
                std::string("{\"op\":\"FillRect\",\"rect\":") + r + ",\"color\":\"0xFFEEDDCC\",\"alpha\":256}";
            // The same through a clip wider than the bitmap and an origin moved away and back.
            const std::string wide =
                std::string("{\"op\":\"SetClipRect\",\"rect\":") + r + "}," +
                "{\"op\":\"MoveOrigin\",\"dX\":-7,\"dY\":3},{\"op\":\"MoveOrigin\",\"dX\":7,\"dY\":-3},"
                "{\"op\":\"ResetClipRect\"}";
            // The second list must give the same bytes as the plain fill: its two origin moves
            // cancel out (-7 + 7 and 3 - 3) and its clip is reset before the fill. What is tried
            // is that a clip at the ends of the integer range survives the shift there and back.
            for (const std::string& ops : {fill, wide + "," + fill}) {
                const TDrawn d = Draw(Scene(6, 12, bits, "0x10203040", ops));
                ASSERT_EQ(d.Run.Status, 0) << r << ": " << d.Run.Err;
                EXPECT_EQ(d.Raw, m.Bytes()) << r;
            }
        }
    // A clip wider than the bitmap still keeps every fill inside it.
    const TDrawn d = Draw(Scene(
        4, 4, 32, "",
        "{\"op\":\"SetClipRect\",\"rect\":[-2147483648,-2147483648,2147483647,2147483647]},"
        "{\"op\":\"FillRect\",\"rect\":[-2147483648,-2147483648,2147483647,2147483647],\"color\":\"0x01020304\",\"alpha\":256}"));
    ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
    // Here the clip is still in force during the fill, so the result is the whole bitmap filled
    // and nothing written beyond it.
    EXPECT_EQ(d.Raw, TModel(4, 4, 32, 0x01020304).Bytes());
}

// ---- every drawing call ------------------------------------------------------------------------

// The calls of the scene format, each with arguments that draw something on a 32 x 24 bitmap.
const std::vector<std::pair<std::string, std::string>>& EveryOp() {
    // Name and arguments are kept apart so that OpText can join them and the wild-argument test
    // can rewrite the values. That test scans the text: keep "key":value without spaces and a
    // nested source as the last key. A name added here must also appear in both scene files, or in
    // the 32-bit one alone if it needs the exception AlphaDraw has.
    static const std::vector<std::pair<std::string, std::string>> ops = {
        {"FillRect", "\"rect\":[2,2,12,10],\"color\":\"0xFF3080F0\",\"alpha\":200"},
        {"GradientFill",
         "\"rect\":[1,1,30,20],\"topColor\":\"0xFF2040FF\",\"bottomColor\":\"0xFFFFE040\",\"alpha\":256,\"flags\":1"},
        {"RoundFillRect",
         "\"rect\":[2,2,30,22],\"radius\":5,\"color\":\"0xFF6060FF\",\"alpha\":256,\"topLeft\":true,\"topRight\":false,\"bottomLeft\":true,\"bottomRight\":true"},
        {"RoundFrameRect",
         "\"rect\":[2,2,30,22],\"radius\":5,\"width\":2,\"color\":\"0xFFFFFF80\",\"alpha\":220,\"topLeft\":true,\"topRight\":true,\"bottomLeft\":false,\"bottomRight\":true"},
        {"RoundGradientRect",
         "\"rect\":[2,2,30,22],\"radius\":6,\"topColor\":\"0xFFFFFFFF\",\"bottomColor\":\"0xFF303030\",\"alpha\":256,\"topLeft\":true,\"topRight\":true,\"bottomLeft\":true,\"bottomRight\":false"},
        {"BevelFrame",
         "\"rect\":[2,2,30,22],\"radius\":5,\"thickness\":2,\"topColor\":\"0xFFC0C0C0\",\"bottomColor\":\"0xFF404040\",\"alpha\":256"},
        {"FrameRect", "\"rect\":[2,2,30,22],\"color\":\"0xFFFF0000\",\"alpha\":256,\"width\":2"},
        {"FillFramedRect",
         "\"rect\":[2,2,30,22],\"frameColor\":\"0xFF00FF00\",\"fillColor\":\"0xFF0000FF\",\"alpha\":200,\"width\":1"},
        {"BevelRect", "\"rect\":[2,2,30,22],\"lightColor\":\"0xFFFFFFFF\",\"darkColor\":\"0xFF000000\",\"alpha\":256"},
        {"DrawLine", "\"x1\":2.5,\"y1\":3.25,\"x2\":28.0,\"y2\":20.5,\"style\":2,\"color\":\"0xFFFFFFFF\""},
        {"ThinLineFx", "\"x1\":8192,\"y1\":12288,\"x2\":114688,\"y2\":81920,\"color\":\"0xFFFF4040\""},
        {"ThickLineFx", "\"x1\":8192,\"y1\":81920,\"x2\":114688,\"y2\":12288,\"color\":\"0xFF4040FF\""},
        {"EdgeColumn",
         "\"x\":7,\"y1\":4.5,\"y2\":12.25,\"bottom\":20,\"color\":\"0xFF40FFFF\",\"curve\":2,\"alpha\":256"},
        {"PutPixel", "\"x\":5,\"y\":6,\"color\":\"0xFFFFFF00\""},
        {"Disc", "\"cX\":16,\"cY\":12,\"innerRadius\":3,\"radius\":9.5,\"color\":\"0xFFE0E0E0\",\"opacity\":0.9"},
        {"Glow",
         "\"cX\":16,\"cY\":12,\"innerRadius\":0,\"radius\":10,\"color\":\"0xFFFFD080\",\"intensity\":1,\"falloff\":5"},
        {"EllipseGlow",
         "\"cX\":16,\"cY\":12,\"radius\":12,\"ratio\":0.5,\"color\":\"0xFF80D0FF\",\"intensity\":0.8,\"falloff\":3"},
        {"RadialFade",
         "\"cX\":16,\"cY\":12,\"innerRadius\":3,\"radius\":9,\"color\":\"0xFFA0FFA0\",\"opacity\":1,\"squared\":true"},
        {"AngularRing",
         "\"cX\":16,\"cY\":12,\"innerRadius\":5,\"radius\":10,\"color\":\"0xFFFFFFFF\",\"opacity\":0.9,\"flags\":0,\"count\":12,\"startAngle\":0.25"},
        {"WideLine", "\"x1\":2,\"y1\":20,\"x2\":30,\"y2\":4,\"width\":2.5,\"color\":\"0xFFFF60C0\",\"shortening\":0"},
        {"DimRect", "\"rect\":[0,0,16,24],\"factor\":0.5"},
        {"BoxBlur", "\"rect\":[4,4,28,20],\"maskWidth\":3,\"maskHeight\":3,\"anchorX\":1,\"anchorY\":1"},
        {"Premultiply", "\"rect\":[0,0,32,24]"},
        {"Unpremultiply", "\"rect\":[0,0,32,24]"},
        {"MakeOpaque", "\"rect\":[0,0,32,24]"},
        {"SetBlendMode", "\"mode\":1,\"channelIndex\":2"},
        {"SetClipRect", "\"rect\":[1,1,31,23],\"flags\":0"},
        {"ResetClipRect", ""},
        {"MoveOrigin", "\"dX\":2,\"dY\":1,\"flags\":0"},
        {"SetDitherOrigin", "\"x\":3,\"y\":1"},
        {"ClearDitherOrigin", ""},
        {"CopyRect",
         "\"x\":20,\"y\":14,\"sourceRect\":[0,0,8,8],\"source\":{\"width\":8,\"height\":8,\"bits\":24,\"clear\":\"0xFF00FF\",\"ops\":[]}"},
        {"AlphaDraw",
         "\"x\":2,\"y\":2,\"sourceRect\":[0,0,10,10],\"alpha\":180,\"source\":{\"width\":10,\"height\":10,\"bits\":32,\"ops\":["
         "{\"op\":\"Disc\",\"cX\":5,\"cY\":5,\"innerRadius\":0,\"radius\":4,\"color\":\"0xFFFF00FF\",\"opacity\":1}]}"},
        {"DrawText",
         "\"font\":\"P_Normal\",\"text\":\"Ab\",\"rect\":[2,2,30,22],\"flags\":0,\"color\":\"0xFFFFFFFF\",\"alpha\":256,\"height\":14"},
    };
    // One list for the whole program, returned by reference; the tests only read it and work on
    // copies of the strings.
    return ops;
}

// Leaves out the comma when there are no arguments, so ResetClipRect becomes
// {"op":"ResetClipRect"} and not text with a trailing comma, which the tool rejects as JSON.
std::string OpText(const std::string& Name, const std::string& Args) {
    return "{\"op\":\"" + Name + "\"" + (Args.empty() ? "" : "," + Args) + "}";
}

TEST(LumetraDraw, EveryCallDrawsAloneAndInOneScene) {
    // A half-transparent band on the left, so that blurs and alpha calls have something to change.
    const uint32_t clear = 0xFF303840;
    // The fill writes 0x40 into the alpha byte at full strength, so on 32 bits the left twelve
    // columns have alpha 64 while the rest stays at 255. That edge gives the blur two colours to
    // mix and the alpha calls something to convert.
    const std::string band = OpText("FillRect", "\"rect\":[0,0,12,24],\"color\":\"0x40C08020\",\"alpha\":256");
    std::string all;
    for (const auto& [name, args] : EveryOp()) {
        for (int bits : {24, 32}) {
            // AlphaDraw refuses a 24-bit target with an error, so it has no picture to compare at
            // that depth.
            if (name == "AlphaDraw" && bits == 24) continue;
            // The baseline is the same scene without the call, so any difference between the two
            // runs belongs to that call alone.
            const TDrawn before = Draw(Scene(32, 24, bits, Hex(clear), band));
            const TDrawn d = Draw(Scene(32, 24, bits, Hex(clear), band + "," + OpText(name, args)));
            ASSERT_EQ(d.Run.Status, 0) << name << ": " << d.Run.Err;
            ExpectPngMatchesRaw(d, 32, 24, bits);
            // The state calls change nothing by themselves, nor do the alpha calls without alpha;
            // every other call changes pixels.
            const bool state = name.rfind("Set", 0) == 0 || name == "ResetClipRect" || name == "MoveOrigin" ||
                               name == "ClearDitherOrigin";
            // Text is rendered into 32-bit bitmaps only.
            const bool alphaOnly = bits == 24 && (name == "Premultiply" || name == "Unpremultiply" ||
                                                  name == "MakeOpaque" || name == "DrawText");
            // Both directions matter: a call that should only set state must not touch a byte, and
            // a call that draws must change at least one. The prefix "Set" stands for
            // SetBlendMode, SetClipRect and SetDitherOrigin, so a new drawing call with that
            // prefix would be judged as a state call.
            if (state || alphaOnly) EXPECT_EQ(d.Raw, before.Raw) << name << " on " << bits << " bits";
            else EXPECT_NE(d.Raw, before.Raw) << name << " on " << bits << " bits";
        }
        // Joined in list order, so the later calls run under whatever blend mode, clip and origin
        // the earlier ones left behind.
        all += (all.empty() ? "" : ",") + OpText(name, args);
    }
    // Drawn on 32 bits only, because the list contains AlphaDraw. The check is that the calls work
    // together and that both outputs agree, not what the picture looks like.
    const TDrawn d = Draw(Scene(32, 24, 32, Hex(clear), all));
    ASSERT_EQ(d.Run.Status, 0) << d.Run.Err;
    ExpectPngMatchesRaw(d, 32, 24, 32);
}

TEST(LumetraDraw, SceneFilesUseEveryCall) {
    for (const char* file : {"every_op_32.json", "every_op_24.json"}) {
        const std::string path = SourceDir() + "/tests/tools/scenes/" + file;
        const std::string text = Slurp(path);
        // An unreadable file gives an empty string, and stopping here names the path instead of
        // reporting every call as lacking.
        ASSERT_FALSE(text.empty()) << path;
        for (const auto& [name, args] : EveryOp()) {
            if (name == "AlphaDraw" && std::string(file) == "every_op_24.json") continue;
            // The search text has a space after the colon, as the scene files are written; OpText
            // writes none. Reformatting those files without the space would make every call look
            // absent.
            EXPECT_NE(text.find("\"op\": \"" + name + "\""), std::string::npos) << file << " lacks " << name;
        }
        // Draws a copy in the scratch folder, so the outputs do not land beside the scene files in
        // the source tree.
        const TDrawn d = Draw(text);
        ASSERT_EQ(d.Run.Status, 0) << file << ": " << d.Run.Err;
        // Both files have to describe a 96 x 64 bitmap, and the depth is taken from the file's
        // name.
        ExpectPngMatchesRaw(d, 96, 64, std::string(file) == "every_op_32.json" ? 32 : 24);
    }
}

// Wild geometry draws what is inside the bitmap, or nothing, and never fails.
TEST(LumetraDraw, WildArgumentsDrawNothingOrClippedShapes) {
    // The lengths of these lists, six, six, eight and six, are also the divisors used when a value
    // is picked below. An entry added without changing its divisor would never be used, and one
    // removed would let the index run past the end.
    const std::string wildRects[] = {"[-2147483648,0,2147483647,10]",
                                     "[-2147483648,-2147483648,2147483647,2147483647]",
                                     "[2147483647,2147483647,-2147483648,-2147483648]",
                                     "[9,9,3,3]",
                                     "[3,3,3,9]",
                                     "[2147483600,2147483600,2147483647,2147483647]"};
    const std::string ints[] = {"-2147483648", "2147483647", "0", "-1", "5", "300"};
    // Besides large and negative values there are two that do not suit a float: 1e300 is beyond
    // its range and 3.5e-40 is below its smallest normal value.
    const std::string numbers[] = {"1e30", "-1e30", "0", "-5", "1e300", "3.5e-40", "7.25", "2147483648"};
    // These go to DrawText's flags, which accept the full unsigned 32-bit range but refuse
    // negative numbers.
    const std::string unsignedInts[] = {"0", "4294967295", "1", "24", "2147483648", "786432"};
    // Round shapes, the float lines and EdgeColumn's column and rows take numbers; the rest integers.
    auto isNumber = [](const std::string& Op, const std::string& Key) {
        // A radius is a plain number for these shapes but an integer for the rounded rectangles,
        // so the key alone does not settle it and the operation has to be looked at.
        const bool round =
            Op == "Disc" || Op == "Glow" || Op == "EllipseGlow" || Op == "RadialFade" || Op == "AngularRing";
        const bool floatLine = Op == "DrawLine" || Op == "WideLine";
        // An integer argument given something like 7.25 is refused, which would turn the expected
        // success into exit status 2. This list therefore has to follow the argument types the
        // tool accepts.
        return Key == "cX" || Key == "cY" || Key == "innerRadius" || Key == "opacity" || Key == "intensity" ||
               Key == "falloff" || Key == "ratio" || Key == "factor" || Key == "startAngle" ||
               (round && Key == "radius") ||
               (floatLine && (Key == "x1" || Key == "y1" || Key == "x2" || Key == "y2")) ||
               (Op == "WideLine" && Key == "width") ||
               (Op == "EdgeColumn" && (Key == "x" || Key == "y1" || Key == "y2")) ||
               (Op == "DrawText" && Key == "height");
    };
    for (const auto& [name, args] : EveryOp()) {
        if (name == "MoveOrigin") continue;  // bounded on purpose: see the error cases
        std::vector<std::string> variants;
        // Calls without any array have nothing to change in the first six variants, which would
        // only repeat the ordinary arguments, so those are skipped for them.
        const bool hasRect = args.find('[') != std::string::npos;
        for (size_t k = 0; k < 12; ++k) {
            // First the rectangles alone made wild (the rest draws), then every value, each key
            // from another place in the lists so that signs and sizes mix.
            const bool allWild = k >= 6;
            if (!allWild && !hasRect) continue;
            std::string v = args;
            size_t keyIndex = 0;
            // A small scanner over the argument text. It stops at each quoted string, treats it as
            // a key if a colon follows at once, and then finds the extent of the value. It is no
            // JSON parser and relies on the plain form in which EveryOp writes its arguments.
            for (size_t at = 0; (at = v.find('"', at)) != std::string::npos;) {
                const size_t keyEnd = v.find('"', at + 1);
                const std::string key = v.substr(at + 1, keyEnd - at - 1);
                if (keyEnd + 1 >= v.size() || v[keyEnd + 1] != ':') {
                    at = keyEnd + 1;
                    continue;
                }
                const size_t from = keyEnd + 2;
                if (v[from] == '{' || v[from] == '"') {  // nested scenes and colours stay
                    // A nested scene ends the scan, which leaves it and all that follows
                    // unchanged. A quoted value is stepped over to just behind its closing quote,
                    // and it does not count towards keyIndex.
                    at = v[from] == '{' ? v.size() : v.find('"', from + 1) + 1;
                    continue;
                }
                size_t to = from;
                // An array runs up to and including its bracket; a number or a boolean runs up to
                // the next comma or brace, or to the end of the text.
                if (v[from] == '[') to = v.find(']', from) + 1;
                else
                    while (to < v.size() && v[to] != ',' && v[to] != '}') ++to;
                const std::string old = v.substr(from, to - from);
                // Shifts the choice by one for each value in the call. For FillRect with k 6, the
                // rectangle gets 7 % 6 = entry 1 and alpha gets 8 % 6 = entry 2 of the integers,
                // which is "0"; the colour between them is quoted and not counted.
                const size_t pick = k + ++keyIndex;
                std::string value = old;
                // Rectangles change in all variants, other values only in the last six. Booleans,
                // mode, channelIndex and curve keep their values because the tool answers wrong
                // ones with an error, and that is covered by the error cases.
                if (old[0] == '[') value = wildRects[pick % 6];
                else if (allWild && name == "DrawText" && key == "flags") value = unsignedInts[pick % 6];
                else if (allWild && old != "true" && old != "false" && key != "mode" && key != "channelIndex" &&
                         key != "curve")
                    value = isNumber(name, key) ? numbers[pick % 8] : ints[pick % 6];
                v.replace(from, to - from, value);
                // Goes on behind the new value, whose length may differ from the old one's. Using
                // the old end would land inside the replacement or beyond it.
                at = from + value.size();
            }
            variants.push_back(v);
        }
        // All variants of a call in one scene (a run costs a process start), each after a reset
        // of the state that an earlier one may have changed.
        std::string ops;
        for (const std::string& v : variants)
            ops += (ops.empty() ? "" : ",") + OpText("ResetClipRect", "") + "," + OpText("SetBlendMode", "\"mode\":0") +
                   "," + OpText(name, v);
        for (int bits : {24, 32}) {
            if (name == "AlphaDraw" && bits == 24) continue;
            // One scene carries up to twelve variants of the call, on a small 16 x 12 bitmap.
            const TDrawn d = Draw(Scene(16, 12, bits, "0xFF405060", ops));
            // Only success is asked for, since the right pixels for such input are not worked out
            // here. EXPECT lets the remaining calls run, and the message carries the operations
            // because one scene holds many variants.
            EXPECT_EQ(d.Run.Status, 0) << name << ": " << d.Run.Err << ops;
        }
    }
}

// ---- what each call draws, enough to show that its arguments arrive in order ----------------

struct TPixels {
    // W is the width in pixels and N the bytes per pixel; the height is not stored, and it follows
    // from the length of Raw.
    int W = 0, N = 0;
    std::string Raw;
    // Takes bitmap coordinates, whatever the scene did to its origin, and puts the bytes back into
    // the form the scene's colours have. White on 32 bits reads 0xFFFFFFFF, but on 24 bits
    // 0x00FFFFFF, so expected values have to fit the depth.
    uint32_t At(int X, int Y) const {
        if ((size_t(Y) * W + X + 1) * N > Raw.size()) return 0xDEADBEEF;  // the run failed: reported already
        uint32_t v = 0;
        for (int k = 0; k < N; ++k) v |= uint32_t(uint8_t(Raw[(size_t(Y) * W + X) * N + k])) << (8 * k);
        return v;
    }
};

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value. After a failed
// run it therefore still returns, with Raw empty or short, and TPixels::At answers with its marker
// value instead of reading past the end.
TPixels DrawPixels(int W, int H, int Bits, uint32_t Clear, const std::string& Ops) {
    const TDrawn d = Draw(Scene(W, H, Bits, Hex(Clear), Ops));
    EXPECT_EQ(d.Run.Status, 0) << Ops << ": " << d.Run.Err;
    EXPECT_EQ(d.Raw.size(), size_t(W) * H * (Bits / 8));
    return TPixels{W, Bits / 8, d.Raw};
}

TEST(LumetraDraw, LinesAndSpansLandWhereTheirArgumentsSay) {
    // A horizontal line on exact rows colours one row and nothing below it, in pixels or 1/4096.
    for (const std::string& op :
         {OpText("DrawLine", "\"x1\":1,\"y1\":2,\"x2\":6,\"y2\":2,\"style\":0,\"color\":\"0xFFFFFFFF\""),
          OpText("ThinLineFx", "\"x1\":4096,\"y1\":8192,\"x2\":24576,\"y2\":8192,\"color\":\"0xFFFFFFFF\"")}) {
        // The Fx calls measure in 1/4096 pixel, so 4096, 8192 and 24576 are 1, 2 and 6, the same
        // line as the one given in pixels. The same checks can then serve both calls.
        const TPixels p = DrawPixels(8, 5, 32, 0xFF000000, op);
        for (int x = 0; x < 8; ++x) {
            // The end point is not drawn: a line from 1 to 6 colours columns 1 to 5. The rows
            // above and below must stay exactly black, so no smoothing may spill over when the
            // line lies on a whole row.
            EXPECT_EQ(p.At(x, 2), x >= 1 && x <= 5 ? 0xFFFFFFFFu : 0xFF000000u) << op << " x " << x;
            EXPECT_EQ(p.At(x, 3), 0xFF000000u) << op;
            EXPECT_EQ(p.At(x, 1), 0xFF000000u) << op;
        }
    }
    // The thick line: three rows, the middle one full, the outer two alike and fainter.
    for (const std::string& op :
         {OpText("DrawLine", "\"x1\":1,\"y1\":3,\"x2\":7,\"y2\":3,\"style\":2,\"color\":\"0xFFFFFFFF\""),
          OpText("ThickLineFx", "\"x1\":4096,\"y1\":12288,\"x2\":28672,\"y2\":12288,\"color\":\"0xFFFFFFFF\"")}) {
        const TPixels p = DrawPixels(9, 7, 24, 0, op);
        // The line is white on black, so any one channel tells the brightness, and the lowest is
        // taken.
        const uint32_t outer = p.At(3, 2) & 255;
        EXPECT_EQ(p.At(3, 3), 0xFFFFFFu) << op;
        EXPECT_EQ(p.At(3, 4), p.At(3, 2)) << op;
        // A range and not one value, because only the look is fixed here: clearly fainter than the
        // full middle row, but visible. The rows beyond these two must be exactly zero.
        EXPECT_TRUE(outer > 60 && outer < 110) << op << " " << outer;
        EXPECT_EQ(p.At(3, 1), 0u) << op;
        EXPECT_EQ(p.At(3, 5), 0u) << op;
    }
    // EdgeColumn from Y1 = Y2 = 10 down to row 20 draws rows 10 to 20 of its one column.
    const TPixels e = DrawPixels(
        6, 24, 24, 0,
        OpText("EdgeColumn",
               "\"x\":3,\"y1\":10.0,\"y2\":10.0,\"bottom\":20,\"color\":\"0x00FF8040\",\"curve\":0,\"alpha\":256"));
    // The bottom row is included, so rows 10 to 20 are eleven rows. All other pixels are checked
    // as well, which would reveal a column drawn at the wrong x or running on past the bottom.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(e.At(x, y), x == 3 && y >= 10 && y <= 20 ? 0xFF8040u : 0u) << x << "," << y;
    // Both edges lie below the bottom row, 22 and 23 against 20, so there is no column to draw and
    // the bitmap must stay all zero.
    const TPixels none = DrawPixels(
        6, 24, 24, 0,
        OpText("EdgeColumn",
               "\"x\":3,\"y1\":22.0,\"y2\":23.0,\"bottom\":20,\"color\":\"0x00FF8040\",\"curve\":3,\"alpha\":256"));
    EXPECT_EQ(none.Raw, std::string(6 * 24 * 3, '\0'));
    // PutPixel sets its one pixel, and nothing outside the bitmap.
    const TPixels px = DrawPixels(4, 3, 32, 0,
                                  OpText("PutPixel", "\"x\":2,\"y\":1,\"color\":\"0x80FF0010\"") + "," +
                                      OpText("PutPixel", "\"x\":4,\"y\":0,\"color\":\"0xFFFFFFFF\"") + "," +
                                      OpText("PutPixel", "\"x\":-1,\"y\":2,\"color\":\"0xFFFFFFFF\""));
    // The two pixels outside would, without a bounds check, land on neighbouring rows of this 4 x
    // 3 bitmap: (4, 0) has the same index as (0, 1), and (-1, 2) the same as (3, 1). Going over
    // every pixel catches that.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px.At(x, y), x == 2 && y == 1 ? 0x80FF0010u : 0u);
}

TEST(LumetraDraw, GradientsAndDitherOrigin) {
    // One row: the top colour without flag 1, half-way with it.
    const std::string args =
        "\"rect\":[0,1,8,2],\"topColor\":\"0xFFFFFFFF\",\"bottomColor\":\"0xFF000000\",\"alpha\":256,\"flags\":";
    // The rectangle is one row high, so the whole gradient collapses into a single colour and the
    // flag alone decides which one.
    const TPixels top = DrawPixels(8, 3, 24, 0x123456, OpText("GradientFill", args + "0"));
    const TPixels mid = DrawPixels(8, 3, 24, 0x123456, OpText("GradientFill", args + "1"));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(top.At(x, 1), 0xFFFFFFu);
        // Half-way between 255 and 0 is 127.5, so one step to either side of 128 is accepted. The
        // rows above and below must keep the clear colour exactly.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(mid.At(x, 1) >> (8 * k) & 255), 128, 1);
        EXPECT_EQ(top.At(x, 0), 0x123456u);
        EXPECT_EQ(top.At(x, 2), 0x123456u);
    }
    // Flag 4 keeps the caller's dither origin: set to the rectangle's corner it is the default.
    const std::string grey = "\"topColor\":\"0xFF808080\",\"bottomColor\":\"0xFF7A7A7A\",\"alpha\":256,\"flags\":";
    const std::string rect = "\"rect\":[1,2,13,14],";
    // Drawn without flag 4, this is the reference for the two comparisons that follow: an origin
    // at (1, 2), the rectangle's corner, must match it and one at (2, 1) must not.
    const std::string plain = DrawPixels(16, 16, 32, 0, OpText("GradientFill", rect + grey + "0")).Raw;
    EXPECT_EQ(DrawPixels(16, 16, 32, 0,
                         OpText("SetDitherOrigin", "\"x\":1,\"y\":2") + "," + OpText("GradientFill", rect + grey + "4"))
                  .Raw,
              plain);
    EXPECT_NE(DrawPixels(16, 16, 32, 0,
                         OpText("SetDitherOrigin", "\"x\":2,\"y\":1") + "," + OpText("GradientFill", rect + grey + "4"))
                  .Raw,
              plain);
    // With the rectangle's corner at (0, 0), a cleared dither origin must act like the default
    // one. Setting it to (1, 2) first proves that ClearDitherOrigin really undoes it.
    const std::string corner = "\"rect\":[0,0,12,12],";
    EXPECT_EQ(DrawPixels(16, 16, 32, 0,
                         OpText("SetDitherOrigin", "\"x\":1,\"y\":2") + "," + OpText("ClearDitherOrigin", "") + "," +
                             OpText("GradientFill", corner + grey + "4"))
                  .Raw,
              DrawPixels(16, 16, 32, 0, OpText("GradientFill", corner + grey + "0")).Raw);
}

TEST(LumetraDraw, FramesMatchTheirBands) {
    const uint32_t c = 0xFF20C040, f = 0xFF4040E0, clear = 0xFF101010;
    // FrameRect: top and bottom bands, then left and right between them; FillFramedRect adds the inside.
    TModel frame(10, 8, 32, clear);
    // For the rectangle [1,1,9,7] and width 2, the top band is rows 1 and 2, the bottom band rows
    // 5 and 6, and the sides fill rows 3 and 4 between them. The four parts do not overlap.
    frame.Fill(1, 1, 9, 3, c, 256), frame.Fill(1, 5, 9, 7, c, 256), frame.Fill(1, 3, 3, 5, c, 256),
        frame.Fill(7, 3, 9, 5, c, 256);
    EXPECT_EQ(
        DrawPixels(10, 8, 32, clear,
                   OpText("FrameRect", "\"rect\":[1,1,9,7],\"color\":\"" + Hex(c) + "\",\"alpha\":256,\"width\":2"))
            .Raw,
        frame.Bytes());
    TModel framed = frame;
    // What the frame leaves free: columns 3 to 6 and rows 3 and 4. The frame itself must come out
    // the same as from FrameRect.
    framed.Fill(3, 3, 7, 5, f, 256);
    EXPECT_EQ(DrawPixels(10, 8, 32, clear,
                         OpText("FillFramedRect", "\"rect\":[1,1,9,7],\"frameColor\":\"" + Hex(c) +
                                                      "\",\"fillColor\":\"" + Hex(f) + "\",\"alpha\":256,\"width\":2"))
                  .Raw,
              framed.Bytes());
    // Radius 0 has no corners to round: a plain fill; so are the rounded frame and gradient's bands.
    TModel fill(10, 8, 24, clear);
    // The right and bottom edges are exclusive, so this covers columns 1 to 8 and rows 1 to 6.
    fill.Fill(1, 1, 9, 7, c, 256);
    EXPECT_EQ(
        DrawPixels(
            10, 8, 24, clear,
            OpText("RoundFillRect",
                   "\"rect\":[1,1,9,7],\"radius\":0,\"color\":\"" + Hex(c) +
                       "\",\"alpha\":256,\"topLeft\":true,\"topRight\":true,\"bottomLeft\":true,\"bottomRight\":true"))
            .Raw,
        fill.Bytes());
    // BevelRect: light on the top row and left column, dark on the bottom row and right column.
    const TPixels b = DrawPixels(
        8, 6, 24, 0x808080,
        OpText("BevelRect", "\"rect\":[1,1,7,5],\"lightColor\":\"0xFFFFFF\",\"darkColor\":\"0x000000\",\"alpha\":256"));
    // For [1,1,7,5] the edges are row 1, column 1, row 4 and column 6. The probes sit in the
    // middle of each edge and stay away from the corners where light meets dark, so this test does
    // not say which colour wins there.
    EXPECT_EQ(b.At(3, 1), 0xFFFFFFu);
    EXPECT_EQ(b.At(1, 3), 0xFFFFFFu);
    EXPECT_EQ(b.At(3, 4), 0u);
    EXPECT_EQ(b.At(6, 3), 0u);
    // A bevel draws edges only: the inside and the pixels just outside two opposite corners keep
    // the clear colour.
    EXPECT_EQ(b.At(3, 3), 0x808080u);
    EXPECT_EQ(b.At(0, 0), 0x808080u);
    EXPECT_EQ(b.At(7, 5), 0x808080u);
}

TEST(LumetraDraw, RoundShapesSitOnTheirCentres) {
    struct TCase {
        // The centres are placed away from the diagonal, so that exchanging cX and cY moves the
        // shape off its probe. A disc at (5.5, 9.5) with radius 3 covers pixel (5, 9); at (9.5,
        // 5.5) it would pass about 5.7 away from it.
        std::string Op;
        int InX, InY;    // a pixel the shape covers fully
        int OutX, OutY;  // one it leaves alone
    };
    const TCase cases[] = {
        {OpText("Disc", "\"cX\":5.5,\"cY\":9.5,\"innerRadius\":0,\"radius\":3,\"color\":\"0xFFFFFFFF\",\"opacity\":1"),
         5, 9, 13, 3},
        {OpText(
             "RadialFade",
             "\"cX\":12.5,\"cY\":4.5,\"innerRadius\":2,\"radius\":3.5,\"color\":\"0xFFFFFFFF\",\"opacity\":1,\"squared\":false"),
         12, 4, 4, 9},
        {OpText("WideLine",
                "\"x1\":2,\"y1\":6.5,\"x2\":14,\"y2\":6.5,\"width\":3,\"color\":\"0xFFFFFFFF\",\"shortening\":0"),
         8, 6, 8, 1},
        {OpText(
             "Glow",
             "\"cX\":4.5,\"cY\":4.5,\"innerRadius\":0,\"radius\":3,\"color\":\"0xFFFFFFFF\",\"intensity\":1,\"falloff\":5"),
         4, 4, 12, 9},
        {OpText(
             "EllipseGlow",
             "\"cX\":10.5,\"cY\":8.5,\"radius\":4,\"ratio\":0.5,\"color\":\"0xFFFFFFFF\",\"intensity\":1,\"falloff\":5"),
         10, 8, 10, 3},
        {OpText(
             "AngularRing",
             "\"cX\":8.5,\"cY\":6.5,\"innerRadius\":2,\"radius\":6,\"color\":\"0xFFFFFFFF\",\"opacity\":1,\"flags\":0,\"count\":0,\"startAngle\":0"),
         8, 3, 8, 6},
    };
    for (const TCase& c : cases) {
        const TPixels p = DrawPixels(16, 12, 24, 0, c.Op);
        // Centres at .5 lie in the middle of a pixel, so the inner probe is well covered; still,
        // more than half brightness is enough, since the glows fall off with distance. The ring is
        // probed the other way round: its centre pixel, within the inner radius, is the one that
        // must stay black.
        EXPECT_GT(p.At(c.InX, c.InY) & 255, 128u) << c.Op;
        EXPECT_EQ(p.At(c.OutX, c.OutY), 0u) << c.Op;
    }
    // Zero opacity and radii below zero draw nothing.
    for (
        const std::string& op :
        {OpText("Disc", "\"cX\":5,\"cY\":5,\"innerRadius\":0,\"radius\":4,\"color\":\"0xFFFFFFFF\",\"opacity\":0"),
         OpText("Disc", "\"cX\":5,\"cY\":5,\"innerRadius\":0,\"radius\":-4,\"color\":\"0xFFFFFFFF\",\"opacity\":1"),
         OpText(
             "RadialFade",
             "\"cX\":5,\"cY\":5,\"innerRadius\":0,\"radius\":4,\"color\":\"0xFFFFFFFF\",\"opacity\":-1,\"squared\":true"),
         OpText(
             "Glow",
             "\"cX\":5,\"cY\":5,\"innerRadius\":4,\"radius\":4,\"color\":\"0xFFFFFFFF\",\"intensity\":1,\"falloff\":5")})
        EXPECT_EQ(DrawPixels(10, 10, 24, 0, op).Raw, std::string(300, '\0')) << op;
}

TEST(LumetraDraw, AreaOperationsOnKnownPixels) {
    // Alpha 0x80 with colours 0x80, 0x40 and 0x20 makes the results easy to follow. Unpremultiply
    // gives 128 * 255 / 128 = 255, then 127.5 and 63.75, which are expected cut down to 0x7F and
    // 0x3F.
    const std::string fill = OpText("FillRect", "\"rect\":[0,0,4,2],\"color\":\"0x80804020\",\"alpha\":256");
    // DimRect by one half: every byte, alpha too, halved.
    EXPECT_EQ(DrawPixels(4, 2, 32, 0, fill + "," + OpText("DimRect", "\"rect\":[0,0,4,2],\"factor\":0.5")).At(1, 1),
              0x40402010u);
    // Unpremultiply divides by alpha / 255; MakeOpaque sets alpha only; Premultiply multiplies.
    EXPECT_EQ(DrawPixels(4, 2, 32, 0, fill + "," + OpText("Unpremultiply", "\"rect\":[0,0,4,2]")).At(2, 0),
              0x80FF7F3Fu);
    // The colour bytes must come through untouched; only the top byte goes from 0x80 to 0xFF.
    EXPECT_EQ(DrawPixels(4, 2, 32, 0, fill + "," + OpText("MakeOpaque", "\"rect\":[0,0,4,2]")).At(3, 1), 0xFF804020u);
    // Multiplying by 128 / 255 gives 64.25, 32.1 and 16.1, so 0x40, 0x20 and 0x10 are expected
    // with one step of room for rounding. Alpha has to stay exact.
    const uint32_t pre = DrawPixels(4, 2, 32, 0, fill + "," + OpText("Premultiply", "\"rect\":[0,0,4,2]")).At(0, 0);
    EXPECT_EQ(pre >> 24, 0x80u);
    EXPECT_NEAR(int(pre >> 16 & 255), 0x40, 1);
    EXPECT_NEAR(int(pre >> 8 & 255), 0x20, 1);
    EXPECT_NEAR(int(pre & 255), 0x10, 1);
    // BoxBlur leaves a uniform area as it is.
    EXPECT_EQ(
        DrawPixels(8, 8, 24, 0x336699,
                   OpText("BoxBlur", "\"rect\":[2,2,6,6],\"maskWidth\":3,\"maskHeight\":3,\"anchorX\":1,\"anchorY\":1"))
            .Raw,
        TModel(8, 8, 24, 0x336699).Bytes());
    // AlphaDraw: a transparent source leaves the target; an opaque one at full alpha replaces it.
    const std::string clearSource = Scene(3, 3, 32, "", "");
    EXPECT_EQ(DrawPixels(6, 6, 32, 0xFF123456,
                         OpText("AlphaDraw",
                                "\"x\":1,\"y\":1,\"sourceRect\":[0,0,3,3],\"alpha\":256,\"source\":" + clearSource))
                  .Raw,
              TModel(6, 6, 32, 0xFF123456).Bytes());
    const TPixels over =
        DrawPixels(6, 6, 32, 0xFF123456,
                   OpText("AlphaDraw", "\"x\":2,\"y\":1,\"sourceRect\":[0,0,3,3],\"alpha\":256,\"source\":" +
                                           Scene(3, 3, 32, "0xFFA0B0C0", "")));
    // The 3 x 3 source at (2, 1) covers columns 2 to 4 and rows 1 to 3. Its first and last pixels
    // must show the source, and the pixels just beyond, at (1, 1) and (5, 4), the old colour.
    EXPECT_EQ(over.At(2, 1), 0xFFA0B0C0u);
    EXPECT_EQ(over.At(4, 3), 0xFFA0B0C0u);
    EXPECT_EQ(over.At(1, 1), 0xFF123456u);
    EXPECT_EQ(over.At(5, 4), 0xFF123456u);
}

// ---- text --------------------------------------------------------------------------------------

bool FontCacheBuilt() { return Exists(BinaryDir() + "/lib/QuickFontCache_x64.so"); }

std::string TextOp(const std::string& Font, const std::string& Text, const std::string& Rect, uint32_t Flags,
                   int Alpha = 256, const std::string& Extra = "") {
    // Text and Font go into the JSON as they are, so special characters have to be written as JSON
    // escapes by the caller. Extra is appended as it stands and must bring its own leading comma,
    // as in ,"height":20.
    return "{\"op\":\"DrawText\",\"font\":\"" + Font + "\",\"text\":\"" + Text + "\",\"rect\":" + Rect +
           ",\"flags\":" + std::to_string(Flags) + ",\"color\":\"0xFFFFFFFF\",\"alpha\":" + std::to_string(Alpha) +
           Extra + "}";
}

// The box of the pixels that differ from Clear; Count 0 when there are none.
struct TInk {
    // The start values lie beyond any pixel, so the first one found sets all four edges. Without
    // ink the box is inside out, so Count has to be looked at before the edges mean anything.
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1, Count = 0;  // Right, Bottom exclusive
};

// Any difference counts, even a faint anti-aliased edge or a change in alpha alone. H is passed
// separately because TPixels does not hold the height.
TInk InkOf(const TPixels& P, int H, uint32_t Clear) {
    TInk ink;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < P.W; ++x)
            if (P.At(x, y) != Clear) {
                // Right and Bottom are one past the last pixel, which lets them be compared
                // directly with a rectangle's exclusive edges.
                ink.Left = std::min(ink.Left, x), ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x + 1), ink.Bottom = std::max(ink.Bottom, y + 1);
                ++ink.Count;
            }
    return ink;
}

// Tests of text that need the built font cache. Skipping in SetUp keeps the body of each of them
// from running, so a tree without the cache reports them as skipped and not as failed.
class LumetraDrawText : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FontCacheBuilt()) GTEST_SKIP() << "the font cache is not built";
    }
    static constexpr uint32_t Clear = 0xFF000000;
    static constexpr int W = 200, H = 60;
    // Always compares against the same Clear that the scene was drawn with; a different background
    // would make the whole bitmap count as ink.
    static TInk Ink(const std::string& Ops) { return InkOf(DrawPixels(W, H, 32, Clear, Ops), H, Clear); }
};

TEST_F(LumetraDrawText, InkStaysInsideItsRectangle) {
    // The expected box is in bitmap pixels even where the operation uses moved coordinates:
    // [-10,-2,60,30] with the origin at (30, 12) becomes 20, 10, 90, 42. In the clipped cases the
    // text is deliberately wider than the box, so that something has to be cut.
    const struct {
        const char* Label;
        std::string Ops;
        int L, T, R, B;  // where the ink must lie, bitmap pixels
    } cases[] = {
        {"top left", TextOp("P_Normal", "Quick Ab", "[20,10,180,50]", 0), 20, 10, 180, 50},
        {"right, bottom", TextOp("P_Normal", "Quick Ab", "[20,10,180,50]", 0x11), 20, 10, 180, 50},
        {"centred both ways", TextOp("P_Large", "Quick Ab", "[20,10,180,50]", 0x1A), 20, 10, 180, 50},
        {"drawing coordinates: the origin applies",
         OpText("MoveOrigin", "\"dX\":30,\"dY\":12") + "," + TextOp("P_Normal", "Ab", "[-10,-2,60,30]", 0), 20, 10, 90,
         42},
        {"clipped to a rectangle smaller than the text",
         TextOp("P_Normal", "Quick brown fox", "[40,12,70,34]", 0x40000, 256, ",\"height\":20"), 40, 12, 70, 34},
        {"clipped to the bitmap's clip",
         OpText("SetClipRect", "\"rect\":[50,0,80,60]") + "," +
             TextOp("P_Normal", "Quick brown fox", "[10,10,190,50]", 0, 256, ",\"height\":20"),
         50, 0, 80, 60},
    };
    for (const auto& c : cases) {
        const TInk ink = Ink(c.Ops);
        // Needed before the four edge checks, because an empty box, with Left at 1 << 30 and Right
        // at -1, would pass all of them.
        ASSERT_GT(ink.Count, 10) << c.Label;
        EXPECT_GE(ink.Left, c.L) << c.Label;
        EXPECT_GE(ink.Top, c.T) << c.Label;
        EXPECT_LE(ink.Right, c.R) << c.Label;
        EXPECT_LE(ink.Bottom, c.B) << c.Label;
    }
    // The origin moves the text exactly, and the clip cuts it without moving it.
    EXPECT_EQ(
        DrawPixels(W, H, 32, Clear,
                   OpText("MoveOrigin", "\"dX\":30,\"dY\":12") + "," + TextOp("P_Normal", "Ab", "[-10,-2,60,30]", 0))
            .Raw,
        DrawPixels(W, H, 32, Clear, TextOp("P_Normal", "Ab", "[20,10,90,42]", 0)).Raw);
    // The same text without and with the clip. Inside columns 50 to 79 every pixel has to be
    // identical, which would not hold if the clip changed the layout or the position of the
    // glyphs.
    const TPixels whole = DrawPixels(W, H, 32, Clear, TextOp("P_Normal", "Quick brown fox", "[10,10,190,50]", 0));
    const TPixels cut = DrawPixels(W, H, 32, Clear,
                                   OpText("SetClipRect", "\"rect\":[50,0,80,60]") + "," +
                                       TextOp("P_Normal", "Quick brown fox", "[10,10,190,50]", 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(cut.At(x, y), x >= 50 && x < 80 ? whole.At(x, y) : Clear) << x << "," << y;
}

TEST_F(LumetraDrawText, FlagsAndHeightPlaceAndSizeTheText) {
    const std::string rect = "[10,5,190,55]";
    // All four use the same text in the same rectangle, so the difference lies in the flags alone:
    // 0 puts it top left, 0x1 to the right, 0x2 in the centre and 0x10 at the bottom.
    const TInk left = Ink(TextOp("P_Normal", "Ab", rect, 0)), right = Ink(TextOp("P_Normal", "Ab", rect, 0x1));
    const TInk centre = Ink(TextOp("P_Normal", "Ab", rect, 0x2)), bottom = Ink(TextOp("P_Normal", "Ab", rect, 0x10));
    ASSERT_GT(left.Count, 10);
    ASSERT_GT(right.Count, 10);
    EXPECT_GT(right.Left, left.Right) << "right-aligned ink lies right of left-aligned ink";
    // Requires the three horizontal positions not to overlap at all, which works because the text
    // is short against the 180 pixels of the rectangle. A longer text could break this without any
    // change in the tool.
    EXPECT_GT(centre.Left, left.Right);
    EXPECT_LT(centre.Right, right.Left);
    // The bottom-aligned ink starts below the end of the top-aligned ink, so the text has to be
    // less than half as high as the rectangle.
    EXPECT_GT(bottom.Top, left.Bottom);
    // A height replaces the alias's: larger ink, from the same top-left corner.
    const TInk big = Ink(TextOp("P_Normal", "Ab", rect, 0, 256, ",\"height\":30"));
    // Asks for a little less than twice the usual ink height, two pixels of slack for rounding,
    // and so not for one exact size.
    EXPECT_GT(big.Bottom - big.Top, 2 * (left.Bottom - left.Top) - 2);
    // Alias names in any case are the same font; a face file by name and by path too.
    EXPECT_EQ(DrawPixels(W, H, 32, Clear, TextOp("p_normal", "Ab", rect, 0)).Raw,
              DrawPixels(W, H, 32, Clear, TextOp("P_NORMAL", "Ab", rect, 0)).Raw);
    const std::string path = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
    // Without this font file the remaining checks have nothing to work on, so the test ends here
    // and passes on what came before.
    if (!Exists(path)) return;
    const TPixels byName = DrawPixels(W, H, 32, Clear, TextOp("OpenSans-Regular", "Ab", rect, 0));
    // The equality checks that follow would also hold for three blank pictures, so there must be
    // ink first.
    EXPECT_GT(InkOf(byName, H, Clear).Count, 10);
    EXPECT_EQ(byName.Raw, DrawPixels(W, H, 32, Clear, TextOp("OpenSans-Regular.ttf", "Ab", rect, 0)).Raw);
    EXPECT_EQ(byName.Raw, DrawPixels(W, H, 32, Clear, TextOp(path, "Ab", rect, 0)).Raw);
}

TEST_F(LumetraDrawText, InvisibleOrImpossibleTextDrawsNothing) {
    // An empty list of operations gives the cleared bitmap, against which all the invisible cases
    // are compared.
    const std::string before = DrawPixels(W, H, 32, Clear, "").Raw;
    for (const std::string& op :
         {TextOp("P_Normal", "Ab", "[10,5,190,55]", 0, 0), TextOp("P_Normal", "Ab", "[10,5,190,55]", 0, -5),
          TextOp("P_Normal", "", "[10,5,190,55]", 0), TextOp("P_Normal", "Ab", "[190,55,10,5]", 0x40000),
          TextOp("P_Normal", "Ab", "[10,5,190,55]", 0x80000),
          TextOp("P_Normal", "Ab", "[-2147483648,-2147483648,-2147483000,-2147483000]", 0),
          TextOp("P_Normal", "Ab", "[2147483000,5,2147483647,55]", 0)})
        EXPECT_EQ(DrawPixels(W, H, 32, Clear, op).Raw, before) << op;
    // Huge, inverted and odd rectangles, flags and heights never fail.
    std::string ops;
    // Five rectangles times nine flag values make 45 calls in one scene, each with a negative
    // height. The text mixes plain letters, an accented capital and a character written as a
    // surrogate pair.
    for (const char* rect :
         {"[-2147483648,-2147483648,2147483647,2147483647]", "[2147483647,2147483647,-2147483648,-2147483648]",
          "[-2147483648,0,2147483647,60]", "[100,30,100,30]", "[150,40,20,10]"})
        for (uint32_t flags : {0u, 0x1u, 0x1Au, 0x40u, 0x2000u, 0x40000u, 0x100000u, 0x200000u, 0xFFFFFFFFu})
            ops += (ops.empty() ? "" : ",") +
                   TextOp("P_Normal", "Quick \\u00c4b \\ud834\\udd1e", rect, flags, 256, ",\"height\":-40");
    ops += "," + TextOp("P_Normal", "Ab", "[0,0,200,60]", 0, 2147483647, ",\"height\":1e300");
    ops += "," + TextOp("P_OWGlyphs", "abc\\u0000def", "[0,0,200,60]", 0x1A);
    const TDrawn d = Draw(Scene(W, H, 32, Hex(Clear), ops));
    // Success is all that is asked; with so many calls on top of each other the pixels would say
    // little.
    EXPECT_EQ(d.Run.Status, 0) << d.Run.Err;
    // Text centred in the rectangle of the whole 32-bit range sits on its centre, the bitmap's
    // corner, within half a pixel.
    const std::string corner = OpText("MoveOrigin", "\"dX\":100,\"dY\":30") + ",";
    // The origin is moved to the middle of the 200 x 60 bitmap, so both rectangles are centred
    // there. The full integer range has its centre at -0.5 and the small one at 0, hence the one
    // pixel allowed below.
    const TInk whole = Ink(corner + TextOp("P_Normal", "Ab", "[-2147483648,-2147483648,2147483647,2147483647]", 0x1A));
    const TInk own = Ink(corner + TextOp("P_Normal", "Ab", "[-100,-30,100,30]", 0x1A));
    ASSERT_GT(own.Count, 10);
    EXPECT_NEAR(whole.Left, own.Left, 1);
    EXPECT_NEAR(whole.Top, own.Top, 1);
    EXPECT_NEAR(whole.Count, own.Count, own.Count / 4);
}

TEST(LumetraDraw, DrawTextArgumentsAreChecked) {
    // A complete and valid set of arguments. Each case departs from it in one key, so a refusal
    // can be traced to that key.
    const std::pair<const char*, const char*> good[] = {{"font", "\"P_Normal\""},    {"text", "\"Ab\""},
                                                        {"rect", "[0,0,8,8]"},       {"flags", "0"},
                                                        {"color", "\"0xFFFFFFFF\""}, {"alpha", "256"}};
    // The good arguments with Key left out, or given Value when there is one.
    auto args = [&](const std::string& Key, const char* Value = nullptr) {
        // The given key is left out first and put back at the end with the new value, so it never
        // appears twice, which would be refused as a duplicate key instead. An empty Key leaves
        // the whole set, and a key outside it, like height, is simply added.
        std::string v;
        for (const auto& [key, value] : good)
            if (key != Key) v += (v.empty() ? "\"" : ",\"") + std::string(key) + "\":" + value;
        if (Value) v += ",\"" + Key + "\":" + Value;
        return v;
    };
    // Key is the name the message has to mention. The first six cases leave out one argument each;
    // the later ones give a wrong type, a value out of range, a font that cannot be found, or an
    // argument that DrawText does not know.
    const struct {
        std::string Key, Args;
    } cases[] = {
        {"font", args("font")},
        {"text", args("text")},
        {"rect", args("rect")},
        {"flags", args("flags")},
        {"color", args("color")},
        {"alpha", args("alpha")},
        {"font", args("font", "7")},
        {"font", args("font", "\"NoSuchFace-Xq17\"")},
        {"font", args("font", "\"/nonexistent/dir/font.ttf\"")},
        {"font", args("font", "\"\"")},
        {"font", args("font", "\"P_Normal\\u0000x\"")},
        {"text", args("text", "42")},
        {"text", args("text", "[\"Ab\"]")},
        {"rect", args("rect", "[0,0,8]")},
        {"rect", args("rect", "\"[0,0,8,8]\"")},
        {"flags", args("flags", "-1")},
        {"flags", args("flags", "4294967296")},
        {"flags", args("flags", "1.5")},
        {"flags", args("flags", "\"0x1\"")},
        {"color", args("color", "4294967295")},
        {"color", args("color", "\"white\"")},
        {"alpha", args("alpha", "0.5")},
        {"alpha", args("alpha", "\"256\"")},
        {"height", args("height", "\"12\"")},
        {"size", args("size", "12")},
    };
    for (const auto& c : cases) {
        const TDrawn d = Draw(Scene(8, 8, 32, "", OpText("DrawText", c.Args)));
        EXPECT_EQ(d.Run.Status, 2) << c.Args << ": " << d.Run.Err;
        EXPECT_EQ(std::count(d.Run.Err.begin(), d.Run.Err.end(), '\n'), 1) << c.Args << ": " << d.Run.Err;
        // The message has to point at the operation, and the next check at the argument in quotes;
        // the rest of its wording is left open here.
        EXPECT_NE(d.Run.Err.find("ops[0] (DrawText): "), std::string::npos) << d.Run.Err;
        EXPECT_NE(d.Run.Err.find("\"" + c.Key + "\""), std::string::npos) << d.Run.Err;
        EXPECT_TRUE(d.Png.empty() && d.Raw.empty()) << c.Args;
    }
    // The good arguments pass, and so do the same on 24 bits, where nothing is drawn.
    EXPECT_EQ(Draw(Scene(8, 8, 32, "", OpText("DrawText", args("")))).Run.Status, 0);
    const TDrawn d = Draw(Scene(8, 8, 24, "0x102030", OpText("DrawText", args(""))));
    EXPECT_EQ(d.Run.Status, 0) << d.Run.Err;
    // On 24 bits the call is accepted and the bitmap stays as it was cleared, so a scene with text
    // can be drawn at either depth without an error.
    EXPECT_EQ(d.Raw, TModel(8, 8, 24, 0x102030).Bytes());
}

TEST(LumetraGallery, WritesOneSheet) {
    const std::string out = TempDir() + "/gallery.png";
    const TRun r = Lumetra("gallery " + out);
    ASSERT_EQ(r.Status, 0) << r.Err;
    TPng png;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, png, &error)) << error;
    // Only a lower bound, so that the sheet may grow or be rearranged without a change here.
    EXPECT_GT(png.Width, 400);
    EXPECT_GT(png.Height, 400);
    // The font section at the bottom: anti-aliased text has many more shades than the flat bands
    // and dot labels around it.
    if (FontCacheBuilt()) {
        // One flag for each of the 2^24 possible colours, so every shade is counted once however
        // many pixels have it.
        std::vector<bool> seen(1 << 24);
        int shades = 0;
        // Looks at the bottom quarter only: for a sheet 800 pixels high, rows 600 to 799. If the
        // font section moves up, this count no longer measures the text.
        for (int y = png.Height - png.Height / 4; y < png.Height; ++y)
            for (int x = 0; x < png.Width; ++x) {
                const uint8_t* p = png.At(x, y);
                const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (!seen[c]) seen[c] = true, ++shades;
            }
        EXPECT_GT(shades, 40);
    }
    // The output path is required and nothing may follow it, so both no argument and one too many
    // end with status 2.
    EXPECT_EQ(Lumetra("gallery").Status, 2);
    EXPECT_EQ(Lumetra("gallery " + out + " extra").Status, 2);
}

}  // namespace
