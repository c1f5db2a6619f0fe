// The font object: one face opened from the shared file bytes at one description, its character
// map, glyph advances and rasterised images cached, and the layout of UTF-16 text that both drawing
// and measuring use. One thread at a time per object; faces are made and freed under the library
// lock.
//
// Units: Height is the em size in pixels (the size at which FreeType scales the outlines); Aspect
// scales the em horizontally; Weight w thickens every stroke by w * Height / 10 pixels (negative:
// thinner, at most by 0.08 * Height), and WeightAspect a adds w * Height / 10 * a to each advance;
// Italic i shears x' = x + i * y around the baseline.
// Layout: "\n", "\r" and "\r\n" break lines; a tab advances four spaces; other control characters
// take no room. "&" marks the next character as the accelerator (underlined) and "&&" is one "&",
// unless qtfLiteralAmp or a glyph font. Lines are YSpacing * LineHeight apart. The reported
// rectangle is the laid-out box: from the leftmost line start to the rightmost line end, from the
// first line's top (baseline - Ascent) to the last line's bottom (baseline + Descent); with
// qtfReportInk it is the box of the glyph images instead, which slant, weight, accents and the
// filters' halos take past the laid-out box.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "runtime/fontcache/FontCachePrivate.h"

namespace fontcache {

namespace {

// Decode stops at this many UTF-16 units even when no terminating zero has been met.
constexpr size_t MaxTextUnits = size_t(1) << 22;       // longer text is cut: no caller draws 4M characters
// Image checks this before it adds a glyph, so the total can pass the limit by one image before
// the next miss flushes everything.
constexpr int64_t MaxCacheBytes = int64_t(32) << 20;   // glyph images per font object before a flush
// Image compares this with a size estimated from the outline, so an oversized glyph is refused
// before FreeType allocates its bitmap.
constexpr int64_t MaxGlyphPixels = int64_t(16) << 20;  // a larger glyph image is not made
constexpr double MaxCoord = 1 << 30;                   // coordinates are clamped to this
// Cannot collide with a real index, because GlyphOf turns indices at or beyond the face's glyph
// count into 0. It must not reach Info, which would try to grow its table to this index.
constexpr uint32_t NoGlyph = 0xFFFFFFFF;               // a character that takes no room
constexpr char32_t Replacement = 0xFFFD;

double Finite(double V, double Default) { return std::isfinite(V) ? V : Default; }
// NaN and infinity become 0 and other values are held within MaxCoord, so the differences and
// midpoints that Render computes from the corners stay finite.
double Coord(double V) { return std::clamp(Finite(V, 0), -MaxCoord, MaxCoord); }
// The finite test has to come first: std::clamp returns a NaN unchanged, and here an infinity
// takes the default, not the nearer limit.
float Clampf(float V, float Default, float Lo, float Hi) { return std::isfinite(V) ? std::clamp(V, Lo, Hi) : Default; }

// Makes a private copy of the description with each number in a range that the later scaling can
// take. The constructor runs it before anything else reads Desc; a null description gives the
// defaults.
TQFDescription Sanitised(const TQFDescription* D) {
    TQFDescription d = D ? *D : TQFDescription{};
    d.Height = Clampf(std::fabs(d.Height), 16, 1, 1000);
    d.Aspect = Clampf(d.Aspect, 1, 0.05f, 20);
    // Keeps the horizontal em at or below 4000 pixels. At Height 1000 an Aspect of 20 is cut to 4,
    // while at Height 200 it may stay at 20.
    d.Aspect = std::min(d.Aspect, 4000 / d.Height);
    d.Weight = Clampf(d.Weight, 0, -3, 10);
    d.WeightAspect = Clampf(d.WeightAspect, 0, 0, 10);
    d.Italic = Clampf(d.Italic, 0, -2, 2);
    d.Sharpness = Clampf(d.Sharpness, 1, 0.05f, 20);
    if (d.Filter > QFF_OutGlow) d.Filter = QFF_Default;
    if (d.Hinting > QFH_LCD) d.Hinting = QFH_Default;
    return d;
}

struct TChar {
    char32_t Code = 0;
    bool Underline = false;
};

// One laid-out glyph of a line; X is from the line's start.
struct TItem {
    uint32_t Glyph = 0;
    double Advance = 0;
    // Position ignores this for the first item of a line, which has nothing before it to kern
    // against.
    double Kern = 0;  // before this glyph
    double X = 0;
    bool Underline = false;
};

// Items are filled by BuildLines, and Width and the items' X by Position. Any change to Items or
// to the gap makes those stale until Position runs again. X and Baseline are set last, in Render.
struct TLine {
    std::vector<TItem> Items;
    double Width = 0;
    double X = 0;  // start, relative to the clip
    double Baseline = 0;
};

// Render is the one path for measuring and drawing: Decode gives characters, BuildLines gives
// lines, Ellipsis and Position adjust them, and Placed fetches images for blending. The glyph,
// metric and image caches are filled on demand and have no lock of their own.
class TFont final : public TCacheFont {
public:
    TFont(const char* FileName, const TQFDescription* D);
    void Release() override;
    int32_t AddRef() override { return ++Refs; }
    int32_t IsLoaded() override { return Face ? 1 : 0; }
    void Render(TQFRenderRecord* Record) override;
    void GetMetrics(TQFMetrics* Out) override {
        if (Out) *Out = Metrics;
    }

private:
    // Private, so that the object can be deleted only through Release and cannot live on the
    // stack.
    ~TFont();
    struct TGlyphInfo {
        // Set before loading is tried, so a glyph that fails to load keeps zero values and is not
        // tried again.
        bool Known = false;
        double Advance = 0;
        float InkTop = 0, InkBottom = 0;  // above and below the baseline
    };
    struct TGlyphImage {
        // Glyph is the plain coverage and Effect is what ApplyFilter derives from it. Both stay
        // empty when the glyph has no outline or is too large, and that empty result is cached
        // too.
        TCoverage Glyph, Effect;
    };

    void OpenFace(const char* FileName);
    void MakeMetrics();
    uint32_t GlyphOf(char32_t C);
    const TGlyphInfo& Info(uint32_t Glyph);
    const TGlyphImage* Image(uint32_t Glyph, int32_t Phase);
    bool LoadOutline(uint32_t Glyph);
    double Kerning(uint32_t Left, uint32_t Right);
    void DropImages();

    void Decode(const char16_t* Text, bool Accelerators, std::vector<TChar>& Out) const;
    void BuildLines(const std::vector<TChar>& Chars, const TQFRenderRecord& R, double Avail, std::vector<TLine>& Lines);
    void Ellipsis(TLine& Line, uint32_t Flags, double Avail, double Gap);
    static void Position(TLine& Line, double Gap);
    // Where drawing puts an item: the whole pixel of its pen position and the image of its
    // sub-pixel phase.
    const TGlyphImage* Placed(const TLine& Line, const TItem& It, int32_t& X);
    // The accelerator underline under an item: [X0, X1) x [Y0, Y1).
    void UnderlineOf(const TLine& Line, const TItem& It, int32_t& X0, int32_t& Y0, int32_t& X1, int32_t& Y1) const;
    // The box of every pixel that drawing the lines may touch, unclipped; false when none.
    bool InkBox(const std::vector<TLine>& Lines, double& Left, double& Top, double& Right, double& Bottom);

    // Starts at 1, which is the reference the creator holds and must give back with Release.
    std::atomic<int32_t> Refs{1};
    TQFDescription Desc;
    // FreeType reads a memory face straight from these bytes without copying them, so they must
    // outlive Face. The destructor's body frees the face before the members are destroyed, which
    // keeps that order.
    std::shared_ptr<const TFontFile> File;
    FT_Face Face = nullptr;  // owned; nullptr when the file could not be used
    TFilterPlan Plan;
    int32_t LoadFlags = 0;
    int32_t Phases = 4;  // sub-pixel positions per pixel
    bool HintedAdvances = false;
    double Strength = 0;  // pixels of stroke added by Weight
    bool GlyphFont = false;
    TQFMetrics Metrics;

    // Storing glyph + 1 lets a character that maps to glyph 0, the missing glyph, count as looked
    // up.
    uint32_t LowMap[0x400] = {};  // glyph + 1 of the first characters; 0 = not looked up
    std::unordered_map<char32_t, uint32_t> HighMap;
    // Indexed by glyph and grown by Info, so a reference into it is good only until the next call
    // of Info.
    std::vector<TGlyphInfo> Infos;
    std::unordered_map<uint64_t, std::unique_ptr<TGlyphImage>> Images;
    int64_t ImageBytes = 0;
    // The library's clean-up count as last seen. Render compares it at the start of a call and
    // drops the images when it has moved on.
    uint32_t Generation = 0;
    int64_t Hits = 0, Misses = 0;  // of the current call; added to the library's counts at its end
};

// The order matters: the sanitised description comes first, then the filter plan that decides
// Phases, then the load flags, and MakeMetrics last, because it loads glyphs with all of these and
// the open face.
TFont::TFont(const char* FileName, const TQFDescription* D) : Desc(Sanitised(D)) {
    Plan = MakeFilterPlan(Desc);
    GlyphFont = (Desc.CacheOptions & cofGlyphFont) != 0;
    // Height 20 and Weight 1 give 2 pixels. Weight -3 would give -6 but is held at -1.6, since
    // thinning by more than the stroke's own width would turn outlines inside out.
    Strength = std::max<double>(Desc.Weight * Desc.Height / 10.0, -0.08 * Desc.Height);
    switch (Desc.Hinting) {
    case QFH_None: LoadFlags = FT_LOAD_NO_HINTING; break;
    case QFH_Light: LoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT; break;
    case QFH_Internal: LoadFlags = FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_AUTOHINT; break;
    case QFH_LCD: LoadFlags = FT_LOAD_TARGET_LCD; break;
    default: LoadFlags = FT_LOAD_TARGET_LIGHT; break;
    }
    // Fully hinted outlines are fitted to whole pixels, so their pen positions must be too.
    HintedAdvances = Desc.Hinting == QFH_Internal;
    // One phase means that each glyph has a single image placed at whole pixels. Four phases cost
    // up to four images per glyph but keep fractional spacing visible. Image's key leaves room for
    // no more than four.
    Phases = (HintedAdvances || Plan.WholePixels) ? 1 : 4;
    Generation = Stats().CleanUpGeneration.load(std::memory_order_relaxed);
    OpenFace(FileName);
    MakeMetrics();
    Stats().Fonts.fetch_add(1);
}

TFont::~TFont() {
    // Takes this object's images out of the library-wide counts, which would otherwise keep
    // counting them after it is gone.
    DropImages();
    if (Face) {
        TLibraryLock lock = LockLibrary();
        FT_Done_Face(Face);
    }
    Stats().Fonts.fetch_sub(1);
}

void TFont::Release() {
    if (--Refs == 0) delete this;
}

// Either leaves both Face and File set or leaves both empty. In the second case the object still
// works: layout uses made-up widths and nothing is drawn.
void TFont::OpenFace(const char* FileName) {
    File = OpenFontFile(FileName);
    if (!File) return;
    FT_Face face = nullptr;
    {
        // Creating a face changes the shared FreeType library object, so it needs the lock. The
        // scope ends before the checks below, because the failure path takes the lock again.
        TLibraryLock lock = LockLibrary();
        if (!lock.Library ||
            FT_New_Memory_Face(lock.Library, File->Bytes.data(), FT_Long(File->Bytes.size()), 0, &face) != 0)
            face = nullptr;
    }
    bool ok = face && FT_IS_SCALABLE(face) && face->units_per_EM > 0;
    // FreeType selects a Unicode map by itself when it finds one. Without one, the symbol map is
    // tried and then whichever map comes first, so that character lookups have something to work
    // on.
    if (ok && !face->charmap) {
        if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap(face, face->charmaps[0]);
    }
    // Sizes are in 26.6 fixed point, and at 72 dpi one point is one pixel. Height 16 with Aspect
    // 0.5 asks for 512 by 1024, which is 8 by 16 pixels.
    ok = ok && FT_Set_Char_Size(face, FT_F26Dot6(std::lround(Desc.Height * Desc.Aspect * 64)),
                                FT_F26Dot6(std::lround(Desc.Height * 64)), 72, 72) == 0;
    if (!ok) {
        if (face) {
            TLibraryLock lock = LockLibrary();
            FT_Done_Face(face);
        }
        File.reset();
        return;
    }
    Face = face;
    if (!FT_IS_SCALABLE(Face)) LoadFlags |= FT_LOAD_NO_SCALE;
    LoadFlags |= FT_LOAD_NO_BITMAP;  // emboldening and slant work on outlines
}

// Starts from plain fractions of the height, which stand when there is no face, and then replaces
// each value for which the font gives a plausible one.
void TFont::MakeMetrics() {
    const float h = Desc.Height;
    TQFMetrics m;
    m.Height = h;
    m.Ascent = 0.8f * h, m.Descent = 0.2f * h, m.LineHeight = 1.2f * h;
    m.CapHeight = 0.7f * h, m.XHeight = 0.5f * h, m.AverageWidth = 0.5f * h * Desc.Aspect;
    if (Face) {
        const double scale = double(h) / Face->units_per_EM;
        // FreeType's descender is normally negative, below the baseline; the sign is turned so
        // that Descent is a distance downwards.
        const double asc = Face->ascender * scale, desc = -Face->descender * scale;
        double line = Face->height * scale;
        // A damaged table must not give a line of zero or of a mile.
        if (asc > 0 && desc >= 0 && asc + desc < 10 * h) {
            m.Ascent = float(asc), m.Descent = float(desc);
            // A line height smaller than ascent plus descent would make neighbouring lines
            // overlap, so their sum is used. Written as a negated test, it also catches a NaN.
            if (!(line >= asc + desc && line < 12 * h)) line = asc + desc;
            m.LineHeight = float(line);
        }
        // Takes the height of a capital or a small letter from its outline. The earlier fraction
        // stays when the font lacks the character or its top is not between 0 and four times the
        // height.
        auto inkTop = [&](char32_t c, float Else) {
            const uint32_t g = GlyphOf(c);
            if (g == 0 || g == NoGlyph) return Else;
            const float t = Info(g).InkTop;
            return t > 0 && t < 4 * h ? t : Else;
        };
        m.CapHeight = inkTop(U'H', m.CapHeight);
        m.XHeight = inkTop(U'x', m.XHeight);
        double sum = 0;
        int n = 0;
        // A plain mean over digits and small letters. Characters the font lacks are left out of
        // both the sum and the count, so the missing glyph's width does not distort it.
        for (char32_t c : std::u32string_view(U"0123456789abcdefghijklmnopqrstuvwxyz")) {
            const uint32_t g = GlyphOf(c);
            if (g == 0 || g == NoGlyph) continue;
            sum += Info(g).Advance;
            ++n;
        }
        if (n > 0 && sum > 0) m.AverageWidth = float(sum / n);
    }
    Metrics = m;
}

// Gives NoGlyph for controls, 0 for a character the font lacks, and otherwise a valid index. Line
// breaks and tabs are handled by BuildLines before they get here.
uint32_t TFont::GlyphOf(char32_t C) {
    if (C < 0x20 || C == 0x7F) return NoGlyph;
    if (!Face) return C == U' ' ? 2 : 1;  // fallback: 2 a space, 1 any other character
    if (C < 0x400 && LowMap[C]) return LowMap[C] - 1;
    if (C >= 0x400) {
        auto it = HighMap.find(C);
        if (it != HighMap.end()) return it->second;
    }
    uint32_t g = FT_Get_Char_Index(Face, C);
    // Symbol fonts commonly keep their 256 characters at U+F000 to U+F0FF. With either option set,
    // a character such as "A" (0x41) that has no glyph is looked up again at U+F041.
    if (g == 0 && C < 0x100 && (Desc.CacheOptions & (cofGlyphFont | cofPrivateArea)))
        g = FT_Get_Char_Index(Face, 0xF000 + C);
    // A damaged character map can name a glyph the face does not have. Info sizes its table by the
    // index, so such a number must not get through.
    if (g >= uint32_t(std::max<FT_Long>(Face->num_glyphs, 0))) g = 0;
    if (C < 0x400) LowMap[C] = g + 1;
    else if (HighMap.size() < 65536) HighMap.emplace(C, g);
    return g;
}

// Leaves the finished outline in the face's single glyph slot, so the caller must use it before
// anything else loads a glyph. False means there is no usable outline, as with an unsupported
// glyph format.
bool TFont::LoadOutline(uint32_t Glyph) {
    if (FT_Load_Glyph(Face, Glyph, LoadFlags) != 0) return false;
    FT_GlyphSlot slot = Face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (Strength != 0) {
        const FT_Pos s = FT_Pos(std::lround(Strength * 64));
        if (FT_Outline_EmboldenXY(&slot->outline, s, s) != 0) return false;
        FT_Outline_Translate(&slot->outline, s / 2, s / 2);  // grow away from the baseline and the origin
    }
    if (Desc.Italic != 0) {
        // In 16.16 fixed point, where 0x10000 is 1. Only the x-from-y term is non-trivial: with
        // Italic 0.25 a point 12 pixels above the baseline moves 3 pixels right, and points on the
        // baseline stay put.
        FT_Matrix shear{0x10000, FT_Fixed(std::lround(Desc.Italic * 65536.0)), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

// Works out a glyph's advance and vertical extent once. Glyph must not be NoGlyph. With no face, a
// space is a quarter of the em wide and anything else half of it, both scaled by Aspect.
const TFont::TGlyphInfo& TFont::Info(uint32_t Glyph) {
    if (Glyph >= Infos.size()) Infos.resize(size_t(Glyph) + 1);
    TGlyphInfo& info = Infos[Glyph];
    if (info.Known) return info;
    info.Known = true;
    const double h = Desc.Height;
    if (!Face) {
        info.Advance = (Glyph == 2 ? 0.25 : 0.5) * h * Desc.Aspect;
        info.InkTop = Glyph == 2 ? 0 : float(0.7 * h);
        return info;
    }
    if (FT_Load_Glyph(Face, Glyph, LoadFlags) != 0) return info;
    FT_GlyphSlot slot = Face->glyph;
    // The two sources have different units: the hinted advance is 26.6, hence 64, and the unhinted
    // linear one is 16.16, hence 65536.
    double adv = HintedAdvances ? slot->advance.x / 64.0 : slot->linearHoriAdvance / 65536.0;
    // Emboldening the outline does not change the advance in the slot, so any extra room for the
    // added weight has to be put in here.
    adv += Strength * Desc.WeightAspect;
    info.Advance = std::clamp(Finite(adv, 0), 0.0, 16.0 * h * Desc.Aspect + 1);
    // Loads the glyph again, this time with weight and slant applied, so the advance above had to
    // be read first from the plain glyph.
    if (LoadOutline(Glyph)) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if (box.yMax > box.yMin) {
            info.InkTop = float(std::clamp(box.yMax / 64.0, -16 * h, 16 * h));
            // The sign is turned to make this a distance below the baseline. A yMin of -256 gives
            // 4 pixels, and a glyph floating above the baseline gets a negative value.
            info.InkBottom = float(std::clamp(-box.yMin / 64.0, -16 * h, 16 * h));
        }
    }
    return info;
}

// Unfitted kerning is scaled to the current size but not rounded to whole pixels. NoGlyph on
// either side, as at the start of a line, gives 0.
double TFont::Kerning(uint32_t Left, uint32_t Right) {
    if (!Face || !FT_HAS_KERNING(Face) || Left == NoGlyph || Right == NoGlyph) return 0;
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(Face, Left, Right, FT_KERNING_UNFITTED, &k) != 0) return 0;
    return std::clamp(k.x / 64.0, -2.0 * Desc.Height, 2.0 * Desc.Height);
}

// Invalidates each pointer that Image has returned so far.
void TFont::DropImages() {
    TGlobalStats& s = Stats();
    s.Glyphs.fetch_sub(int32_t(Images.size()));
    s.CacheBytes.fetch_sub(ImageBytes);
    Images.clear();
    ImageBytes = 0;
}

// The result belongs to the cache and may be freed by the next call, since a miss can flush all
// images. Callers use one image fully before they ask for another.
const TFont::TGlyphImage* TFont::Image(uint32_t Glyph, int32_t Phase) {
    const uint64_t key = uint64_t(Glyph) * 4 + uint64_t(Phase);
    auto it = Images.find(key);
    if (it != Images.end()) {
        ++Hits;
        return it->second.get();
    }
    ++Misses;
    if (ImageBytes > MaxCacheBytes) DropImages();
    auto image = std::make_unique<TGlyphImage>();
    if (LoadOutline(Glyph)) {
        FT_GlyphSlot slot = Face->glyph;
        // Shifts the outline right by the phase before rendering, so the sub-pixel offset is in
        // the coverage itself. Phase 3 of 4 is 48/64, or three quarters of a pixel.
        FT_Outline_Translate(&slot->outline, FT_Pos(Phase * 64 / Phases), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // The control box encloses the outline, and the 2 extra pixels cover the parts of pixels
        // touched at either edge.
        const int64_t w = (int64_t(box.xMax) - box.xMin) / 64 + 2, hgt = (int64_t(box.yMax) - box.yMin) / 64 + 2;
        if (w > 0 && hgt > 0 && w * hgt <= MaxGlyphPixels && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            TCoverage& c = image->Glyph;
            if (bm.buffer && bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                c.Left = slot->bitmap_left, c.Top = slot->bitmap_top;
                c.Width = int32_t(bm.width), c.Height = int32_t(bm.rows);
                c.Data.resize(size_t(c.Width) * size_t(c.Height));
                for (int32_t y = 0; y < c.Height; ++y) {
                    // A negative pitch means the rows are stored bottom-up. Either way the copy
                    // ends up top row first, with no padding between rows.
                    const uint8_t* row = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                                       : bm.buffer + size_t(c.Height - 1 - y) * size_t(-bm.pitch);
                    std::copy_n(row, c.Width, &c.Data[size_t(y) * size_t(c.Width)]);
                }
                ApplyFilter(Plan, c, image->Effect);
            }
        }
    }
    const int64_t bytes = int64_t(image->Glyph.Bytes() + image->Effect.Bytes()) + int64_t(sizeof(TGlyphImage));
    ImageBytes += bytes;
    TGlobalStats& s = Stats();
    s.Glyphs.fetch_add(1);
    s.CacheBytes.fetch_add(bytes);
    return Images.emplace(key, std::move(image)).first->second.get();
}

// ---- layout

void TFont::Decode(const char16_t* Text, bool Accelerators, std::vector<TChar>& Out) const {
    Out.clear();
    if (!Text) return;
    bool mark = false;
    for (size_t i = 0; i < MaxTextUnits && Text[i]; ++i) {
        char32_t c = Text[i];
        // Reading one unit ahead stays inside the string, because the current unit is not the
        // terminating zero.
        if (c >= 0xD800 && c < 0xDC00 && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = Replacement;  // a lone half of a pair
        }
        if (Accelerators && c == U'&' && !mark) {
            mark = true;
            continue;
        }
        Out.push_back({c, mark && c != U'&' && c >= 0x20});
        mark = false;
    }
}

// Sets each item's X and the line's width; kerning and gap go between glyphs, not before the first
// or after the last. Advances 10 and 8 with gap 1 and kern -0.5 give X 0 and 10.5 and width 18.5.
void TFont::Position(TLine& Line, double Gap) {
    double x = 0;
    for (size_t i = 0; i < Line.Items.size(); ++i) {
        TItem& it = Line.Items[i];
        if (i > 0) x += it.Kern + Gap;
        it.X = x;
        x += it.Advance;
    }
    // A strongly negative gap could make the sum negative, and the alignment code needs a width of
    // at least 0.
    Line.Width = std::max(0.0, x);
}

// Yields at least one line, even for empty text, because finish runs once more after the loop.
// Render relies on this when it takes lines.front() and computes n - 1.
void TFont::BuildLines(const std::vector<TChar>& Chars, const TQFRenderRecord& R, double Avail,
                       std::vector<TLine>& Lines) {
    const double gap = std::clamp(Finite(R.XSpacing, 0), -1000.0, 1000.0);
    const bool wrap = (R.Flags & qtfWordWrap) != 0;
    const uint32_t space = GlyphOf(U' ');
    Lines.clear();
    TLine line;
    auto finish = [&] {
        Position(line, gap);
        if (wrap && Avail > 0 && line.Width > Avail && line.Items.size() > 1) {
            // Greedy: break after the last space that still fits, else before the glyph that overflows.
            std::vector<TItem> all = std::move(line.Items);
            size_t start = 0;
            while (start < all.size()) {
                size_t end = start, next = start, lastSpace = SIZE_MAX;
                // X values are those of the unbroken line, so subtracting the start's X gives the
                // width of the part being tried.
                const double base = all[start].X;
                for (size_t i = start; i < all.size(); ++i) {
                    // The first glyph is accepted even if it is wider than Avail. Without that the
                    // part would be empty and the outer loop would never advance.
                    if (i > start && all[i].X + all[i].Advance - base > Avail) break;
                    if (all[i].Glyph == space) lastSpace = i;
                    end = next = i + 1;
                }
                // The space at the break belongs to neither line. With glyphs 10 wide and Avail
                // 45, "ab cde" overflows at "d", goes back to the space and gives "ab" and "cde".
                if (end < all.size() && lastSpace != SIZE_MAX && lastSpace > start)
                    end = lastSpace, next = lastSpace + 1;
                TLine part;
                part.Items.assign(all.begin() + ptrdiff_t(start), all.begin() + ptrdiff_t(end));
                if (!part.Items.empty()) part.Items.front().Kern = 0;
                Position(part, gap);
                Lines.push_back(std::move(part));
                start = next;
            }
        } else {
            Lines.push_back(std::move(line));
        }
        line = TLine{};
    };
    uint32_t prev = NoGlyph;
    for (size_t i = 0; i < Chars.size(); ++i) {
        const char32_t c = Chars[i].Code;
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < Chars.size() && Chars[i + 1].Code == U'\n') ++i;
            finish();
            // Prevents kerning between the last glyph of one line and the first of the next.
            prev = NoGlyph;
            continue;
        }
        // A tab uses the space glyph with four times its advance, so word wrap can break at it as
        // well.
        const uint32_t g = c == U'\t' ? space : GlyphOf(c);
        if (g == NoGlyph) continue;
        TItem it;
        it.Glyph = g;
        it.Advance = Info(g).Advance * (c == U'\t' ? 4 : 1);
        it.Kern = Kerning(prev, g);
        it.Underline = Chars[i].Underline;
        line.Items.push_back(it);
        prev = g;
    }
    finish();
}

// Swaps glyphs that do not fit for dots. It changes only Items, so the caller must run Position
// afterwards. If not even the dots fit, they are all that is left.
void TFont::Ellipsis(TLine& Line, uint32_t Flags, double Avail, double Gap) {
    const bool end = Flags & qtfEndEllipsis, middle = Flags & qtfMiddleEllipsis;
    if ((!end && !middle) || GlyphFont || Line.Width <= Avail || Line.Items.empty()) return;
    std::vector<TItem> dots;
    const uint32_t e = GlyphOf(U'\u2026');
    // Falls back to three full stops when the font has no ellipsis character or there is no face.
    if (Face && e != 0 && e != NoGlyph) {
        dots.push_back({e, Info(e).Advance});
    } else {
        const uint32_t d = GlyphOf(U'.');
        for (int i = 0; i < 3; ++i) dots.push_back({d, Info(d).Advance});
    }
    double dotsW = 0;
    for (const TItem& d : dots) dotsW += d.Advance + Gap;
    const std::vector<TItem>& items = Line.Items;
    const size_t n = items.size();
    auto width = [&](size_t i) { return items[i].Advance + Gap; };
    size_t head = 0, tail = 0;  // kept from the start and from the end
    // Each glyph is counted with one gap, but a row has one gap fewer than glyphs, so one is taken
    // off here.
    double used = dotsW - Gap;
    if (middle) {
        // Grow both ends in turn, the head first, while the next glyph fits.
        bool grew = true;
        while (grew && head + tail < n) {
            grew = false;
            if (head + tail < n && used + width(head) <= Avail) used += width(head++), grew = true;
            if (head + tail < n && used + width(n - 1 - tail) <= Avail) used += width(n - 1 - tail++), grew = true;
        }
    } else if (Flags & qtfStartEllipsis) {
        while (tail < n && used + width(n - 1 - tail) <= Avail) used += width(n - 1 - tail++);
    } else {
        while (head < n && used + width(head) <= Avail) used += width(head++);
    }
    std::vector<TItem> kept(items.begin(), items.begin() + ptrdiff_t(head));
    kept.insert(kept.end(), dots.begin(), dots.end());
    kept.insert(kept.end(), items.end() - ptrdiff_t(tail), items.end());
    // These items have new neighbours, so kerning worked out for the old pairs no longer applies.
    // The range covers the dots and the first glyph after them.
    for (size_t i = head; i < head + dots.size() + 1 && i < kept.size(); ++i) kept[i].Kern = 0;
    Line.Items = std::move(kept);
}

const TFont::TGlyphImage* TFont::Placed(const TLine& Line, const TItem& It, int32_t& X) {
    const double px = Line.X + It.X;
    const double fl = std::floor(px);
    X = int32_t(fl);
    // With four phases, a pen at 12.6 gives pixel 12 and phase 2. A pen at -0.25 gives pixel -1
    // and phase 3, which is why floor is used and not truncation.
    const int32_t phase = Phases == 1 ? 0 : std::min(Phases - 1, int32_t((px - fl) * Phases));
    return Image(It.Glyph, phase);
}

// Position and thickness scale with the font but are at least 1 pixel each. With Height 32,
// Descent 6.4 and a baseline at 50, the line starts at 53 and is 2 pixels thick.
void TFont::UnderlineOf(const TLine& Line, const TItem& It, int32_t& X0, int32_t& Y0, int32_t& X1, int32_t& Y1) const {
    const double px = Line.X + It.X;
    Y0 = int32_t(Line.Baseline) + std::max(1, int32_t(std::lround(Metrics.Descent * 0.4)));
    Y1 = Y0 + std::max(1, int32_t(std::lround(Desc.Height / 16)));
    X0 = int32_t(std::lround(px)), X1 = int32_t(std::lround(px + It.Advance));
}

// Fetches images exactly as drawing does, so measuring ink also fills the image cache. The effect
// image is included beside the glyph because a halo can reach further.
bool TFont::InkBox(const std::vector<TLine>& Lines, double& Left, double& Top, double& Right, double& Bottom) {
    int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
    auto add = [&](int64_t X0, int64_t Y0, int64_t X1, int64_t Y1) {
        if (X1 <= X0 || Y1 <= Y0) return;
        l = std::min(l, X0), t = std::min(t, Y0), r = std::max(r, X1), b = std::max(b, Y1);
    };
    if (Face)
        for (const TLine& line : Lines) {
            const int64_t baseline = int64_t(line.Baseline);
            for (const TItem& it : line.Items) {
                int32_t x = 0;
                const TGlyphImage* img = Placed(line, it, x);
                for (const TCoverage* c : {&img->Glyph, &img->Effect})
                    if (!c->Empty())
                        add(x + c->Left, baseline - c->Top, x + c->Left + c->Width, baseline - c->Top + c->Height);
                if (it.Underline) {
                    int32_t x0, y0, x1, y1;
                    UnderlineOf(line, it, x0, y0, x1, y1);
                    add(x0, y0, x1, y1);
                }
            }
        }
    // Still at its starting value when nothing with an area was added, as for text made only of
    // spaces.
    if (r == INT64_MIN) return false;
    Left = double(l), Top = double(t), Right = double(r), Bottom = double(b);
    return true;
}

// ---- render

void TFont::Render(TQFRenderRecord* Record) {
    if (!Record) return;
    // Its destructor runs on each way out, including the early returns and an exception. Adding
    // the counts once per call keeps shared atomics out of the per-glyph path.
    struct TFlush {
        TFont& F;
        ~TFlush() {
            TGlobalStats& s = Stats();
            if (F.Hits) s.Hits.fetch_add(F.Hits, std::memory_order_relaxed);
            if (F.Misses) s.Misses.fetch_add(F.Misses, std::memory_order_relaxed);
            F.Hits = F.Misses = 0;
        }
    } flush{*this};
    try {
        TQFRenderRecord& r = *Record;
        const uint32_t flags = r.Flags;
        const uint32_t gen = Stats().CleanUpGeneration.load(std::memory_order_relaxed);
        // Done before any image is fetched, so no pointer in use during this call can be freed by
        // it.
        if (gen != Generation) {
            DropImages();
            Generation = gen;
        }
        // Copied before the report section overwrites the record's rectangle; clipping to the
        // rectangle further down needs the caller's values.
        const double left = Coord(r.Left), top = Coord(r.Top), right = Coord(r.Right), bottom = Coord(r.Bottom);
        const double avail = right - left;
        const double gap = std::clamp(Finite(r.XSpacing, 0), -1000.0, 1000.0);
        const double ySpacing = std::clamp(Finite(r.YSpacing, 1), 0.0, 100.0);
        const double maxGap = std::clamp(Finite(r.MaxXSpacing, 0), 0.0, 10000.0);

        std::vector<TChar> chars;
        Decode(r.Text, !(flags & qtfLiteralAmp) && !GlyphFont, chars);
        std::vector<TLine> lines;
        BuildLines(chars, r, avail, lines);

        const int32_t horz = int32_t(flags & qtfHorzMask);
        for (TLine& line : lines) {
            Ellipsis(line, flags, avail, gap);
            double lineGap = gap;
            Position(line, lineGap);
            if ((flags & qtfFillWidth) && line.Items.size() > 1 && line.Width < avail && maxGap > 0) {
                lineGap += std::min(maxGap, (avail - line.Width) / double(line.Items.size() - 1));
                Position(line, lineGap);
            }
            double x = horz == 0 ? left : horz == 1 ? right - line.Width : (left + right - line.Width) / 2;
            // Right-aligned or centred text that is too wide would start before the rectangle;
            // this keeps its beginning visible.
            if ((flags & qtfKeepInside) && line.Width > avail) x = left;
            line.X = Phases == 1 ? std::round(x) : x;
        }

        // Vertical placement of the block.
        const TQFMetrics& m = Metrics;
        const double pitch = m.LineHeight * ySpacing;
        const size_t n = lines.size();
        // There are n - 1 steps between baselines, plus one ascent above the first and one descent
        // below the last.
        const double blockH = m.Ascent + m.Descent + double(n - 1) * pitch;
        const double mid = (top + bottom) / 2;
        double y0 = top;
        switch ((flags & qtfVertMask) >> 3) {
        case 0: break;
        case 2: y0 = bottom - blockH; break;
        // Centres the capitals rather than the whole box. With mid 20, Ascent 16 and CapHeight 14,
        // one line gets y0 11 and its baseline at 27, so capitals span 13 to 27.
        case 4: y0 = mid - m.Ascent + m.CapHeight - (m.CapHeight + double(n - 1) * pitch) / 2; break;
        // Centres the real glyph extents: the highest top of the first line and the lowest bottom
        // of the last. With mid 20, a top of 10 and a bottom of 4, the baseline lands at 23. Text
        // without ink falls back to centring the box.
        case 5: {
            float inkTop = -1e30f, inkBottom = -1e30f;
            for (const TItem& it : lines.front().Items) inkTop = std::max(inkTop, Info(it.Glyph).InkTop);
            for (const TItem& it : lines.back().Items) inkBottom = std::max(inkBottom, Info(it.Glyph).InkBottom);
            if (inkTop > -1e29f && inkBottom > -1e29f && inkTop + inkBottom > 0) {
                const double inkH = inkTop + inkBottom + double(n - 1) * pitch;
                y0 = mid - inkH / 2 - m.Ascent + inkTop;
                break;
            }
            y0 = mid - blockH / 2;
            break;
        }
        default: y0 = mid - blockH / 2; break;
        }
        // Baselines go to whole pixels because glyph images have only horizontal phases. The
        // reported box keeps the unrounded y0.
        for (size_t i = 0; i < n; ++i) lines[i].Baseline = std::round(y0 + m.Ascent + double(i) * pitch);

        if (flags & qtfReportMask) {
            double l = MaxCoord, rr = -MaxCoord;
            for (const TLine& line : lines) l = std::min(l, line.X), rr = std::max(rr, line.X + line.Width);
            r.Left = l, r.Right = rr;
            r.Top = y0, r.Bottom = y0 + blockH;
            if (flags & qtfReportInk) {
                // The record is packed: its fields are assigned, never bound to references.
                double il = 0, it = 0, ir = 0, ib = 0;
                if (InkBox(lines, il, it, ir, ib)) r.Left = il, r.Top = it, r.Right = ir, r.Bottom = ib;
                else r.Right = r.Left, r.Bottom = r.Top;  // no ink: empty, at the laid-out box's corner
            }
        }
        // Comes after the reporting, so measuring works without a bitmap, at zero opacity and
        // without a face.
        if ((flags & qtfMeasureOnly) || r.Opacity <= 0 || !Face || !r.Bits) return;

        TTarget t;
        t.Bits = r.Bits, t.Pitch = r.Pitch;
        t.X1 = std::max(0, r.ClipWidth), t.Y1 = std::max(0, r.ClipHeight);
        // The rectangle is limited to the clip area. Each upper limit is clamped to no less than
        // the lower one, so an inverted rectangle becomes empty and the test below returns.
        if (flags & qtfClipToRect) {
            t.X0 = int32_t(std::clamp(std::round(left), 0.0, double(t.X1)));
            t.Y0 = int32_t(std::clamp(std::round(top), 0.0, double(t.Y1)));
            t.X1 = int32_t(std::clamp(std::round(right), double(t.X0), double(t.X1)));
            t.Y1 = int32_t(std::clamp(std::round(bottom), double(t.Y0), double(t.Y1)));
        }
        if (t.X0 >= t.X1 || t.Y0 >= t.Y1) return;

        const uint32_t color = r.Color & 0xFFFFFF;
        // Glyphs reach past the line box by accents, slant, emboldening and the effect's halo.
        const double margin = 2.0 * Desc.Height * (1 + std::fabs(Desc.Italic)) + std::fabs(Strength) + 40;
        TWeightTable weights;
        // The effect of all lines is drawn before any glyph body, so one glyph's halo cannot cover
        // its neighbour. Without an effect the loop starts at pass 1.
        for (int pass = Plan.Effect == TEffectColor::None ? 1 : 0; pass < 2; ++pass) {
            uint32_t passColor = color;
            if (pass == 0) {
                // EffectOpacity counts in 256ths: an opacity of 256 with an EffectOpacity of 128
                // gives 128. The product is taken in 64 bits before the shift.
                weights.Set(int32_t((int64_t(std::min(r.Opacity, 4096)) * Plan.EffectOpacity) >> 8));
                const uint32_t luma = ((color >> 16) * 299 + ((color >> 8) & 0xFF) * 587 + (color & 0xFF) * 114) / 1000;
                if (Plan.Effect == TEffectColor::Black) passColor = 0;
                // Puts black behind light text and white behind dark. Pure red has a luma of 76
                // and gets white; white text has 255 and gets black.
                if (Plan.Effect == TEffectColor::Contrast) passColor = luma > 128 ? 0 : 0xFFFFFF;
            } else {
                weights.Set(std::min(r.Opacity, 4096));
            }
            for (const TLine& line : lines) {
                // Skipping a line here also avoids rasterising glyphs that would lie outside the
                // target.
                if (line.Baseline - margin > t.Y1 || line.Baseline + margin < t.Y0) continue;
                if (line.X + line.Width + margin < t.X0 || line.X - margin > t.X1) continue;
                const int32_t baseline = int32_t(line.Baseline);
                for (const TItem& it : line.Items) {
                    const double px = line.X + it.X;
                    if (px + it.Advance + margin < t.X0) continue;
                    if (px - margin > t.X1) break;
                    int32_t ix = 0;
                    const TGlyphImage* img = Placed(line, it, ix);
                    const TCoverage& c = pass == 0 ? img->Effect : img->Glyph;
                    BlendCoverage(t, c, ix + c.Left, baseline - c.Top, passColor, weights);
                    if (pass == 1 && it.Underline) {
                        int32_t x0, y0, x1, y1;
                        UnderlineOf(line, it, x0, y0, x1, y1);
                        BlendSolid(t, x0, y0, x1, y1, passColor, weights);
                    }
                }
            }
        }
    } catch (...) {
        // Out of memory mid-call: what was drawn stays, nothing more; the object stays usable.
    }
}

}  // namespace

// The caller gets the first reference. A file that cannot be used still yields an object, one
// whose IsLoaded returns 0 and which measures with the fallback widths.
TCacheFont* MakeFont(const char* FileName, const TQFDescription* Description) {
    return new TFont(FileName, Description);
}

}  // namespace fontcache
