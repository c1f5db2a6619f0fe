// The vector renderer on a knob's bitmap at 1x (48 x 48) and 4x (192 x 192): the strokes of a
// wheel (ruler ticks, value arc, pointer, rim) given as ready-made polylines, and the same strokes
// built from arcs, each against Cairo drawing the same into the same kind of premultiplied
// 32-bit memory. Without Cairo the references are left out and no ratio is printed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"
#include "graphics/VectorDraw.h"

#ifdef LUMETRA_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace graphics;
using namespace dspipp;

constexpr double Pi = 3.14159265358979323846;
constexpr double StartAngle = (1.5 - 1.0 / 7) * Pi, Sweep = 2 * Pi - 2.0 / 7 * Pi;

using TPolyline = std::vector<std::pair<double, double>>;

// What a wheel strokes, in the renderer's angles (y down): nine ticks, the value arc, the pointer,
// the rim circle and a wavy line across (a scale or a curve display).
struct TKnobStrokes {
    explicit TKnobStrokes(int Scale) {
        const double k = Scale, c = 24 * k, r = 24 * k;
        Width = 1.25 * k;
        for (int i = 0; i <= 8; ++i) {
            const double a = -(StartAngle - i * Sweep / 8);
            Ticks.push_back({{c + (r - 6 * k) * std::cos(a), c + (r - 6 * k) * std::sin(a)},
                             {c + (r - 1.5 * k) * std::cos(a), c + (r - 1.5 * k) * std::sin(a)}});
        }
        ArcFrom = -StartAngle, ArcTo = -(StartAngle - 0.62 * Sweep);
        ArcRadius = r - 0.75 * k, RimRadius = 15 * k, CX = c, CY = c;
        const int n = 16 * Scale;
        for (int i = 0; i <= n; ++i) {
            const double a = ArcFrom + (ArcTo - ArcFrom) * i / n;
            Arc.push_back({c + ArcRadius * std::cos(a), c + ArcRadius * std::sin(a)});
        }
        for (int i = 0; i <= 4 * n; ++i) {
            const double a = 2 * Pi * i / (4 * n);
            Rim.push_back({c + RimRadius * std::cos(a), c + RimRadius * std::sin(a)});
        }
        std::mt19937 rng(3);
        for (int x = 0; x <= 48 * Scale; x += 2)
            Wave.push_back({x + 0.5, c + 6 * k * std::sin(x / (5.0 * k)) + (rng() % 100) / 100.0});
        Pointer = {{c, c}, {c + 12 * k * std::cos(-2.0), c + 12 * k * std::sin(-2.0)}};
    }
    std::vector<TPolyline> Lines() const {
        std::vector<TPolyline> all = Ticks;
        all.push_back(Arc), all.push_back(Rim), all.push_back(Wave), all.push_back(Pointer);
        return all;
    }
    std::vector<TPolyline> Ticks;
    TPolyline Arc, Rim, Wave, Pointer;
    double Width = 1, CX = 0, CY = 0, ArcRadius = 0, RimRadius = 0, ArcFrom = 0, ArcTo = 0;
};

struct TKnobBitmap {
    explicit TKnobBitmap(int Scale) : Bitmap(48 * Scale, 48 * Scale, 32), Strokes(Scale) {
        dsp::LoadDSPLibrary();
        InitVectorRenderer();
        std::memset(Bitmap.SharedImage->PixelBuffer, 0x40, size_t(Bitmap.SharedImage->ImageSize));
    }
    TDIB Bitmap;
    TKnobStrokes Strokes;
};

void Polyline(benchmark::State& State) {
    TKnobBitmap b(int(State.range(0)));
    const std::vector<TPolyline> lines = b.Strokes.Lines();
    IVectorRenderer& v = VectorOf(b.Bitmap);
    if (!HasVectorRenderer(b.Bitmap)) return State.SkipWithError("no vector renderer");
    v.SetColor(0xFFFFA830, 256);
    for (auto _ : State) {
        for (const TPolyline& l : lines) {
            v.NewPath();
            v.MoveTo(l[0].first, l[0].second);
            for (size_t i = 1; i < l.size(); ++i) v.LineTo(l[i].first, l[i].second);
            v.Stroke(b.Strokes.Width, VR_RoundCap, VR_RoundJoin, 4);
        }
        benchmark::ClobberMemory();
    }
}

void WheelArcs(benchmark::State& State) {
    TKnobBitmap b(int(State.range(0)));
    const TKnobStrokes& s = b.Strokes;
    IVectorRenderer& v = VectorOf(b.Bitmap);
    if (!HasVectorRenderer(b.Bitmap)) return State.SkipWithError("no vector renderer");
    v.SetColor(0xFFFFA830, 256);
    for (auto _ : State) {
        for (const TPolyline& t : s.Ticks) {
            v.NewPath();
            v.MoveTo(t[0].first, t[0].second);
            v.LineTo(t[1].first, t[1].second);
            v.Stroke(s.Width, VR_ButtCap, VR_MiterJoin, 4);
        }
        v.NewPath();
        v.Arc(s.CX, s.CY, s.ArcRadius, s.ArcRadius, s.ArcFrom, s.ArcTo);
        v.Stroke(s.Width, VR_RoundCap, VR_RoundJoin, 4);
        v.NewPath();
        v.Ellipse(s.CX, s.CY, s.RimRadius, s.RimRadius, false);
        v.Stroke(s.Width, VR_ButtCap, VR_RoundJoin, 4);
        benchmark::ClobberMemory();
    }
}

#ifdef LUMETRA_HAVE_CAIRO
// Cairo on the same kind of bitmap: premultiplied 0xAARRGGBB words, rows Stride bytes apart, and
// the renderer's curve tolerance of 1/8 pixel.
struct TCairoKnob {
    explicit TCairoKnob(int Scale) : Knob(Scale) {
        TDIB& d = Knob.Bitmap;
        Surface = cairo_image_surface_create_for_data(d.SharedImage->PixelBuffer, CAIRO_FORMAT_ARGB32, d.Width,
                                                      d.Height, int(d.Stride));
        Cairo = cairo_create(Surface);
        cairo_set_tolerance(Cairo, 0.125);
        cairo_set_source_rgba(Cairo, 1.0, 0xA8 / 255.0, 0x30 / 255.0, 1.0);
        cairo_set_line_width(Cairo, Knob.Strokes.Width);
    }
    ~TCairoKnob() {
        cairo_destroy(Cairo);
        cairo_surface_destroy(Surface);
    }
    TKnobBitmap Knob;
    cairo_surface_t* Surface = nullptr;  // owned
    cairo_t* Cairo = nullptr;            // owned
};

void Polyline_Ref(benchmark::State& State) {
    TCairoKnob c(int(State.range(0)));
    const std::vector<TPolyline> lines = c.Knob.Strokes.Lines();
    cairo_set_line_cap(c.Cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.Cairo, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : State) {
        for (const TPolyline& l : lines) {
            cairo_move_to(c.Cairo, l[0].first, l[0].second);
            for (size_t i = 1; i < l.size(); ++i) cairo_line_to(c.Cairo, l[i].first, l[i].second);
            cairo_stroke(c.Cairo);
        }
        cairo_surface_flush(c.Surface);
        benchmark::ClobberMemory();
    }
}

void WheelArcs_Ref(benchmark::State& State) {
    TCairoKnob c(int(State.range(0)));
    const TKnobStrokes& s = c.Knob.Strokes;
    for (auto _ : State) {
        cairo_set_line_cap(c.Cairo, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c.Cairo, CAIRO_LINE_JOIN_MITER);
        for (const TPolyline& t : s.Ticks) {
            cairo_move_to(c.Cairo, t[0].first, t[0].second);
            cairo_line_to(c.Cairo, t[1].first, t[1].second);
            cairo_stroke(c.Cairo);
        }
        cairo_set_line_cap(c.Cairo, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(c.Cairo, CAIRO_LINE_JOIN_ROUND);
        // The value arc runs towards smaller screen angles.
        if (s.ArcTo < s.ArcFrom) cairo_arc_negative(c.Cairo, s.CX, s.CY, s.ArcRadius, s.ArcFrom, s.ArcTo);
        else cairo_arc(c.Cairo, s.CX, s.CY, s.ArcRadius, s.ArcFrom, s.ArcTo);
        cairo_stroke(c.Cairo);
        cairo_set_line_cap(c.Cairo, CAIRO_LINE_CAP_BUTT);
        cairo_new_sub_path(c.Cairo);
        cairo_arc(c.Cairo, s.CX, s.CY, s.RimRadius, 0, 2 * Pi);
        cairo_close_path(c.Cairo);
        cairo_stroke(c.Cairo);
        cairo_surface_flush(c.Surface);
        benchmark::ClobberMemory();
    }
}
#endif

}  // namespace

BENCHMARK(Polyline)->Arg(1)->Arg(4);   // the knob's strokes as polylines at 1x and 4x
BENCHMARK(WheelArcs)->Arg(1)->Arg(4);  // the same built from arcs and a circle
#ifdef LUMETRA_HAVE_CAIRO
BENCHMARK(Polyline_Ref)->Arg(1)->Arg(4);   // Cairo stroking the same polylines
BENCHMARK(WheelArcs_Ref)->Arg(1)->Arg(4);  // Cairo stroking the same arcs
#endif
