// The editor's vector wheel painted whole (ruler ticks with their faint segments, the lit ticks of
// the value, the cap's shadow, outline ring, bevel gradients, rim, reflection and flat cut, and the
// pointer) at 1x (34 x 34) and 4x (136 x 136), against Cairo drawing the same shapes with the same
// gradients into the same kind of premultiplied 32-bit memory. Both restore the background first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BenchPictures.h"
#include "controls/VectorWheelDraw.h"
#include "graphics/VectorDraw.h"

namespace {

using namespace controls;
using graphics::TDIB;

// The editor's wheel at 64 of 128 with its ruler lit up to the value.
struct TWheelScene {
    // Side is declared before the two bitmaps, so it is set when they are sized from it. Building
    // them also loads the DSP library, which has to come before InitVectorRenderer in the body.
    explicit TWheelScene(int Scale) : Side(34 * Scale), Picture(Side, Side), Background(Side, Side) {
        graphics::InitGraphUtils();
        graphics::InitVectorRenderer();
        benchpictures::FillNoise(Background.Bitmap, 3);
        Metrics.SetPPI(96 * Scale, 96 * Scale);
        Look.SetRulerSmallSteps(1);
        Look.RailStyle = VWR_InterFillIn;
        Look.CapStyle = VWC_Bevelled;
        Look.PointerStyle = VWP_LongLine;
        Look.VectorOptions = Look.VectorOptions + vwFillRuler;
        State.Width = State.Height = Side;
        State.Max = 128;
        State.Value = 64;
        // The value as a fraction of its range: 64 / 128. The reference repeats it as the literal
        // 0.5 and as the lit ticks 0 to 4 of 8, so the three change together.
        State.DrawPos = 0.5;
        State.Metrics = &Metrics;
        // Comes after look, size and metrics are set, and outside the timed loops.
        Relayout(Look, State);
    }
    // The layers blend with what lies below them, so without this each pass would paint over the
    // last one's picture. Its copy is timed on both sides and pulls the ratio slightly towards 1.
    void Restore() {
        std::memcpy(Picture.Bitmap.SharedImage->PixelBuffer, Background.Bitmap.SharedImage->PixelBuffer,
                    size_t(Picture.Bitmap.SharedImage->ImageSize));
    }
    int Side;
    benchpictures::TGreyBitmap Picture, Background;
    // State keeps a pointer to this member, so a copied scene would still point into the first
    // one.
    uikit::TDispMetrics Metrics;
    TVectorWheelLook Look;
    TVectorWheelState State;
};

void VectorWheel(benchmark::State& State) {
    TWheelScene w(int(State.range(0)));
    for (auto _ : State) {
        w.Restore();
        PaintVectorWheel(w.Picture.Bitmap, w.Look, w.State);
        benchmark::ClobberMemory();
    }
}

#ifdef LUMETRA_HAVE_CAIRO
// Cairo's angles turn the other way round (y grows downwards).
void WheelArc(cairo_t* Cr, double C, double R, double From, double To) {
    if (To < From) cairo_arc_negative(Cr, C, C, R, -From, -To);
    else cairo_arc(Cr, C, C, R, -From, -To);
}

// The caller owns the returned pattern; FillWith takes it over and destroys it.
cairo_pattern_t* Vertical(double Top, double Bottom, uint32_t A, uint32_t B, double AlphaA = 1, double AlphaB = 1) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, Top, 0, Bottom);
    benchpictures::AddStop(g, 0, A, AlphaA);
    benchpictures::AddStop(g, 1, B, AlphaB);
    return g;
}

// The context holds its own reference to its source, so the caller's can be dropped right after
// the fill.
void FillWith(cairo_t* Cr, cairo_pattern_t* G) {
    cairo_set_source(Cr, G);
    cairo_fill(Cr);
    cairo_pattern_destroy(G);
}

// Adds a rectangle along the ray at angle A, from radius R1 to R2. (nx, ny) is the ray's normal,
// half of W long: A = 0 and W = 2 give (0, 1), so the sides lie one pixel above and below the
// centre line. Nothing is filled here, so several bars can share one fill.
void Bar(cairo_t* Cr, double C, double A, double R1, double R2, double W) {
    const double c = std::cos(A), s = -std::sin(A), nx = -s * W / 2, ny = c * W / 2;
    cairo_move_to(Cr, C + c * R1 + nx, C + s * R1 + ny);
    cairo_line_to(Cr, C + c * R2 + nx, C + s * R2 + ny);
    cairo_line_to(Cr, C + c * R2 - nx, C + s * R2 - ny);
    cairo_line_to(Cr, C + c * R1 - nx, C + s * R1 - ny);
    cairo_close_path(Cr);
}

void Circle(cairo_t* Cr, double C, double R) {
    cairo_new_sub_path(Cr);
    cairo_arc(Cr, C, C, R, 0, 2 * M_PI);
    cairo_close_path(Cr);
}

uint32_t Shade(uint32_t C, double N) { return graphics::AdjustColor(C, graphics::Round(N)); }

// The same layers with the same radii, colours and gradient ends as the wheel's painter.
void VectorWheel_Ref(benchmark::State& State) {
    TWheelScene w(int(State.range(0)));
    benchpictures::TCairoOn on(w.Picture.Bitmap);
    cairo_t* cr = on.Cairo;
    const uikit::TDispMetrics& m = w.Metrics;
    const double s = m.LineWidthF, hs = m.HalfStroke, R = w.Side / 2.0, c = R;
    // With R = 17 and s at least 0.5, 15.87 rounds to 16, and 16 * 0.9 = 14.4 gives 14.
    const double ri =
        graphics::Round(std::max(R - 2 * s, std::min<double>(graphics::Round(R * 0.93333333), R - 1)) * 0.9);
    const double tw = 0.75 * hs + 0.5, ro = R - tw + 0.5, rt = std::min(ro, tw + ri + 1.5 * s - 0.5);
    // An arc length of one tick width plus two thirds of s, divided by the mean radius to make it
    // an angle.
    const double r1 = rt - tw / 2, r2 = ro + tw / 2, gap = (tw + 2.0 / 3 * s) / ((r1 + r2) / 2);
    const TWheelAngles a = AnglesOf(w.Look);
    const double theta = AngleOfFraction(w.Look, 0.5);
    const double rc = graphics::Round(ri), o = std::max(0.9 * s, 1.4), rm = rc + 0.125 - s - 1.0 / 6 - o / 2;
    const uint32_t dark = PixelOf(ShiftByLuma(w.Look.RailColor, -80)), fill = PixelOf(w.Look.FillColor);
    const uint32_t cap = PixelOf(w.Look.CapColor), out = PixelOf(w.Look.GearOutColor);
    // The cap's luma relative to 0.27 of full scale; it scales the shading steps. White gives
    // about 3.69, black gives 0 and so no shading steps.
    const double lw = (0.299 * ((cap >> 16) & 255) + 0.587 * ((cap >> 8) & 255) + 0.114 * (cap & 255)) / 256 / 0.27;
    auto tick = [&](int I) { return a.Start - I / 8.0 * a.Sweep; };
    for (auto _ : State) {
        w.Restore();
        for (int i = 0; i < 8; ++i) {
            const double from = tick(i) - gap, to = tick(i + 1) + gap;
            cairo_move_to(cr, c + r2 * std::cos(from), c - r2 * std::sin(from));
            WheelArc(cr, c, r2, from, to);
            WheelArc(cr, c, r1, to, from);
            cairo_close_path(cr);
        }
        benchpictures::SetSource(cr, dark, 56 / 255.0);
        cairo_fill(cr);
        // The first pass gathers ticks 5 to 8 in the dark colour, the second ticks 0 to 4 in the
        // fill colour, with one fill each.
        for (int lit = 0; lit < 2; ++lit) {
            for (int i = 0; i <= 8; ++i)
                if ((i <= 4) == bool(lit)) Bar(cr, c, tick(i), rt - tw / 2, ro + tw / 2, tw);
            benchpictures::SetSource(cr, lit ? fill : dark, 1);
            cairo_fill(cr);
        }
        const double sx = rc - s, sy = sx * 1.2;
        cairo_save(cr);
        cairo_translate(cr, c, c);
        cairo_scale(cr, sx, sy);
        // Angles 0 to pi are the lower half, as y grows downwards. The path keeps its stretched
        // shape after the restore that precedes the fill.
        cairo_move_to(cr, 1, 0);
        cairo_arc(cr, 0, 0, 1, 0, M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 72 / 255.0);
        cairo_fill(cr);
        // Both circles of a pair run the same way, so only the even-odd rule leaves a ring between
        // them; the winding rule would fill the whole disc.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        Circle(cr, c, rc + 0.125 + 1.0 / 3), Circle(cr, c, rm);
        benchpictures::SetSource(cr, out, 1);
        cairo_fill(cr);
        // Reaches one pixel inside rm, so the disc drawn next overlaps it and no seam shows.
        Circle(cr, c, rc), Circle(cr, c, rm - 1);
        FillWith(cr, Vertical(c - rc, c + rc, Shade(cap, 8 * lw), Shade(cap, -16 * lw)));
        Circle(cr, c, rm);
        FillWith(cr, Vertical(c - rm, c + rm, Shade(cap, 44 * lw), Shade(cap, -32 * lw)));
        Circle(cr, c, rm + o / 2), Circle(cr, c, rm - o / 2 - 0.7071);
        FillWith(cr, Vertical(c - rm - o / 2, c + rm + o / 2, 0, Shade(cap, 48 * lw), 96 / 255.0, 160 / 255.0));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // This comes to dir = 3 pi / 2 - 2 theta: the reflection turns against the pointer at
        // twice its angle. With theta = pi / 2 the gradient starts at the top, with pi / 4 at the
        // left.
        const double v = theta * 2 / M_PI - 1, dir = M_PI / 2 - M_PI * v, dx = rm * std::cos(dir),
                     dy = -rm * std::sin(dir);
        const uint32_t c1 = Shade(cap, 32);
        Circle(cr, c, rm - o / 2);
        cairo_pattern_t* refl = cairo_pattern_create_linear(c + dx, c + dy, c - dx, c - dy);
        benchpictures::AddStop(refl, 0, c1, 96 / 255.0);
        benchpictures::AddStop(refl, 1, Shade(c1, -96 * lw), 96 / 255.0);
        FillWith(cr, refl);
        const double rs = rc - s;
        cairo_move_to(cr, c + rs * std::cos(theta + 1.25), c - rs * std::sin(theta + 1.25));
        WheelArc(cr, c, rs, theta + 1.25, theta - 1.25);
        cairo_close_path(cr);
        // 0.3153 is cos(1.25), so the gradient starts on the chord between the cut's two end
        // points and fades towards the edge.
        cairo_pattern_t* cut =
            cairo_pattern_create_linear(c + rs * 0.3153 * std::cos(theta), c - rs * 0.3153 * std::sin(theta),
                                        c + rs * std::cos(theta), c - rs * std::sin(theta));
        benchpictures::AddStop(cut, 0, Shade(cap, -20 * lw), 72 / 255.0);
        benchpictures::AddStop(cut, 1, Shade(cap, -20 * lw), 16 / 255.0);
        FillWith(cr, cut);
        // With rc = 14 and s = 1, rs is 13, t 4.03, rm about 12.26 and u 8.23; a tenth of u is
        // below the lower limit, so wl is 0.8333.
        const double t = 0.31 * rs, u = rm - t, wl = std::clamp(0.1 * u, 0.8333 * s, 1.1667 * s);
        Bar(cr, c, theta, t, rm, wl + 0.5);
        benchpictures::SetSource(cr, fill, 1);
        cairo_fill(cr);
        // Ends any pending drawing inside the timed pass, before Restore writes to the same pixels
        // directly.
        cairo_surface_flush(on.Surface);
        benchmark::ClobberMemory();
    }
}
#endif

}  // namespace

BENCHMARK(VectorWheel)->Arg(1)->Arg(4);  // the editor's wheel, 34 x 34 and 136 x 136
#ifdef LUMETRA_HAVE_CAIRO
// Needs the same arguments as the subject, since the reporter pairs runs by name and argument.
// Without Cairo the subject still runs but gets no ratio.
BENCHMARK(VectorWheel_Ref)->Arg(1)->Arg(4);  // Cairo drawing the same shapes
#endif
