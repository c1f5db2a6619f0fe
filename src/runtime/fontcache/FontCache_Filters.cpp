// What Filter and Sharpness do to a rasterised glyph's coverage. Everything here runs once per glyph
// image (the result is cached), so clarity wins over speed.
//
// Sharpness s (every filter but QFF_None): a curve on the coverage c in 0..1 that keeps 0 and 1:
//   s >= 1: c' = clamp(0.5 + (c - 0.5) * s)   steeper edges, faint fringe pixels drop out;
//   s <  1: c' = c^s                          fringe pixels lifted, edges look softer.
// Filters (h = the described height in pixels; "blur r" = r passes of the [1 2 1] / 4 binomial
// kernel across and down, growing the image by r pixels a side; radii are at least 1, at most 16):
//   QFF_None          raw coverage as FreeType gives it, Sharpness ignored.
//   QFF_Default       the Sharpness curve only.
//   QFF_Sharper       the Sharpness curve with s * 1.5.
//   QFF_Smoother      the curve, then half of a blur 1 mixed back in (edges soften by half a pixel,
//                     stems keep their density).
//   QFF_Greyscale     the curve, with glyph positions snapped to whole pixels (every copy of a
//                     glyph identical, no sub-pixel phases).
//   QFF_Blur          the curve, then blur round(h / 12): out-of-focus text.
//   QFF_LightShadow   text as Default over a black shadow: blur round(h / 16), shifted right and
//                     down by round(h / 16), at 43 % of the text's opacity.
//   QFF_StrongShadow  black shadow: blur round(h / 10), coverage x 1.25, shifted by round(h / 10),
//                     at 82 % of the text's opacity.
//   QFF_Glow          halo in the text's colour: blur round(h / 8), coverage x 2, not shifted,
//                     at 47 % of the text's opacity.
//   QFF_OutGlow       halo in the contrasting colour (black behind light text, white behind dark
//                     text, by luma): blur round(h / 10), coverage x 3, at 78 % of the opacity.
// An effect layer is drawn under the text of the whole call, so halos never cover letters.
#include <algorithm>
#include <cmath>

#include "runtime/fontcache/FontCachePrivate.h"

namespace fontcache {

namespace {

int32_t Radius(float Height, float Divisor) { return std::clamp(int32_t(std::lround(Height / Divisor)), 1, 16); }

void MakeCurve(uint8_t* Curve, double S, bool Identity) {
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        double v = c;
        if (!Identity) v = S >= 1 ? std::clamp(0.5 + (c - 0.5) * S, 0.0, 1.0) : std::pow(c, S);
        Curve[i] = uint8_t(std::lround(v * 255));
    }
}

// Copies C into a zero border of Grow pixels a side.
void Pad(TCoverage& C, int32_t Grow) {
    if (Grow <= 0 || C.Empty()) return;
    const int32_t w = C.Width + 2 * Grow, h = C.Height + 2 * Grow;
    std::vector<uint8_t> data(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < C.Height; ++y)
        std::copy_n(&C.Data[size_t(y) * size_t(C.Width)], C.Width, &data[size_t(y + Grow) * size_t(w) + size_t(Grow)]);
    C.Data.swap(data);
    C.Width = w, C.Height = h;
    C.Left -= Grow, C.Top += Grow;
}

}  // namespace

TFilterPlan MakeFilterPlan(const TQFDescription& D) {
    TFilterPlan p;
    const float h = D.Height;
    const double s = D.Sharpness;
    const uint16_t filter = D.Filter <= QFF_OutGlow ? D.Filter : uint16_t(QFF_Default);
    MakeCurve(p.Curve, filter == QFF_Sharper ? s * 1.5 : s, filter == QFF_None);
    switch (filter) {
    case QFF_Smoother: p.SmoothHalf = true; break;
    case QFF_Greyscale: p.WholePixels = true; break;
    case QFF_Blur: p.BlurRadius = Radius(h, 12); break;
    case QFF_LightShadow:
        p.Effect = TEffectColor::Black;
        p.EffectRadius = Radius(h, 16);
        p.EffectDX = p.EffectDY = Radius(h, 16);
        p.EffectOpacity = 110;
        break;
    case QFF_StrongShadow:
        p.Effect = TEffectColor::Black;
        p.EffectRadius = Radius(h, 10);
        p.EffectGain = 320;
        p.EffectDX = p.EffectDY = Radius(h, 10);
        p.EffectOpacity = 210;
        break;
    case QFF_Glow:
        p.Effect = TEffectColor::Text;
        p.EffectRadius = Radius(h, 8);
        p.EffectGain = 512;
        p.EffectOpacity = 120;
        break;
    case QFF_OutGlow:
        p.Effect = TEffectColor::Contrast;
        p.EffectRadius = Radius(h, 10);
        p.EffectGain = 768;
        p.EffectOpacity = 200;
        break;
    default: break;
    }
    return p;
}

void BinomialBlur(TCoverage& C, int32_t Passes) {
    if (Passes <= 0 || C.Empty()) return;
    Pad(C, Passes);
    const int32_t w = C.Width, h = C.Height;
    std::vector<uint8_t> line(size_t(std::max(w, h)) + 2, 0);
    for (int32_t pass = 0; pass < Passes; ++pass) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = &C.Data[size_t(y) * size_t(w)];
            std::copy_n(row, w, &line[1]);
            line[0] = line[size_t(w) + 1] = 0;
            for (int32_t x = 0; x < w; ++x) row[x] = uint8_t((line[x] + 2 * line[x + 1] + line[x + 2] + 2) >> 2);
        }
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t y = 0; y < h; ++y) line[size_t(y) + 1] = C.Data[size_t(y) * size_t(w) + size_t(x)];
            line[0] = line[size_t(h) + 1] = 0;
            for (int32_t y = 0; y < h; ++y)
                C.Data[size_t(y) * size_t(w) + size_t(x)] = uint8_t((line[y] + 2 * line[y + 1] + line[y + 2] + 2) >> 2);
        }
    }
}

void ApplyFilter(const TFilterPlan& Plan, TCoverage& Glyph, TCoverage& Effect) {
    Effect = TCoverage{};
    if (Glyph.Empty()) return;
    for (uint8_t& c : Glyph.Data) c = Plan.Curve[c];
    if (Plan.SmoothHalf) {
        TCoverage soft = Glyph;
        BinomialBlur(soft, 1);
        Pad(Glyph, 1);
        for (size_t i = 0; i < Glyph.Data.size(); ++i) Glyph.Data[i] = uint8_t((Glyph.Data[i] + soft.Data[i] + 1) >> 1);
    }
    BinomialBlur(Glyph, Plan.BlurRadius);
    if (Plan.Effect == TEffectColor::None) return;
    Effect = Glyph;
    BinomialBlur(Effect, Plan.EffectRadius);
    if (Plan.EffectGain != 256)
        for (uint8_t& c : Effect.Data) c = uint8_t(std::min(255, (c * Plan.EffectGain + 128) >> 8));
    Effect.Left += Plan.EffectDX;
    Effect.Top -= Plan.EffectDY;
}

}  // namespace fontcache
