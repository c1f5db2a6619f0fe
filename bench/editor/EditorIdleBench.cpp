// The road of an analysis frame to the screen, at 4x the design size (the editor 1140 x 636, its
// scope 512 x 400): EditorIdle (redraw and invalidate) plus the panel's paint of the scope's area
// and what reaches the window, against the frame's drawing alone (spectrum: the background
// restored and the spectrum drawn into the scope's picture) or a memcpy of the scope picture's
// shown bytes (sonogram). Also an editor's creation at 1x and the memory an instance
// with its editor shown holds at 1x and 4x (heap plus window surfaces, the counters).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analyser/TestPlug.h"
#include "editor/SynthForm.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "plugin/PlugLibrary.h"
#include "plugsdk/QP_Def.h"

namespace {

intptr_t HostProc(void*, const platform::TMessage& M) { return platform::DefWindowProc(M); }

// A host that answers nothing and locks nothing (the benchmark renders on its own thread only).
struct THost {
    plugsdk::THostObject Object{};
    THost() {
        static const plugsdk::THostTable table = {};
        Object.Table = &table;
    }
};

// The library on a screen of 96 x Scale pixels per inch, an instance with its editor shown in a
// host window, fed two seconds of two tones so that the levels and the history are real.
struct TShownEditor {
    explicit TShownEditor(int Scale, int32_t Mode) {
        plugin::FinalizePlugLibrary();
        platform::headless::ResetWindowSystem();
        platform::TScreenSettings s;
        s.PixelsPerInch = 96 * Scale;
        s.DesktopWidth = 1920 * Scale, s.DesktopHeight = 1080 * Scale;
        platform::SetScreenSettings(s);
        plugin::InitPlugLibrary();
        Object = CreatePlugInstance(&Host.Object, 1);
        platform::TCreateParams p;
        p.ClassName = "BenchHost";
        p.Style = platform::WsPopup | platform::WsVisible | platform::WsClipChildren;
        p.Width = 285 * Scale, p.Height = 159 * Scale;
        p.Proc = platform::TWindowProc{nullptr, &HostProc};
        Window = platform::CreateWindow(p);
        Object->Table->HandleMessage(Object, plugsdk::hmEditorShow, 0, intptr_t(Window));
        Object->Table->AccessParam(Object, 0, Mode, 0x11);
        vcl::Application->ProcessMessages();
        std::vector<float> audio(2 * 88200), out(audio.size());
        for (size_t i = 0; i < 88200; ++i) {
            audio[2 * i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 44100));
            audio[2 * i + 1] = float(0.25 * std::sin(2 * M_PI * 3000 * double(i) / 44100));
        }
        Object->Table->RenderEffect(Object, audio.data(), out.data(), 88200);
        Plug().EditorIdle();
        platform::UpdateWindow(Panel());
    }
    ~TShownEditor() {
        Object->Table->DestroyPlugin(Object);
        platform::DestroyWindow(Window);
        plugin::FinalizePlugLibrary();
        platform::headless::ResetWindowSystem();
        platform::ResetScreen();
    }
    analyser::TTestPlug& Plug() { return *static_cast<analyser::TTestPlug*>(plugsdk::TQueltPlug::FromObject(Object)); }
    platform::TWindowHandle Panel() { return platform::TWindowHandle(Object->EditorWindow); }
    // One frame's road: the flag the audio thread sets, the idle call, the paint it asked for.
    void Frame() {
        Plug().PictureChanged.store(1, std::memory_order_relaxed);
        Plug().EditorIdle();
        platform::UpdateWindow(Panel());
    }
    THost Host;
    plugsdk::TPlugObject* Object = nullptr;
    platform::TWindowHandle Window = 0;
};

void IdleSpectrum(benchmark::State& State) {
    TShownEditor e(int(State.range(0)), 0);
    for (auto _ : State) e.Frame();
}

// One frame's drawing: the redraw hands the frame to the scope, which draws it (the background
// restored, then the spectrum) into its picture when the picture is asked for.
void IdleSpectrum_Ref(benchmark::State& State) {
    TShownEditor e(int(State.range(0)), 0);
    editor::TWAVScope& scope = *e.Plug().Form->SpectrumScope;
    for (auto _ : State) {
        e.Plug().Form->RedrawPicture();
        benchmark::DoNotOptimize(scope.Picture());
        benchmark::ClobberMemory();
    }
}

void IdleSonogram(benchmark::State& State) {
    TShownEditor e(int(State.range(0)), 1);
    for (auto _ : State) e.Frame();
}

void IdleSonogram_Ref(benchmark::State& State) {
    TShownEditor e(int(State.range(0)), 1);
    editor::TWAVScope& scope = *e.Plug().Form->SpectrumScope;
    const size_t bytes = size_t(scope.PictureHeight()) * size_t(scope.Picture()->Stride);
    std::vector<uint8_t> target(bytes);
    const uint8_t* source = scope.Picture()->SharedImage->PixelBuffer;
    for (auto _ : State) {
        std::memcpy(target.data(), source, bytes);
        benchmark::ClobberMemory();
    }
}

// Heap in use (small blocks and mapped ones).
int64_t HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks) + int64_t(m.hblkhd);
}

// An instance made, its editor shown and painted, then freed; the counters give one instance's
// heap and window-surface memory while it lives.
void EditorCreate(benchmark::State& State) {
    const int scale = int(State.range(0));
    TShownEditor e(scale, 1);  // the library up at this scale, one editor already made
    int64_t heap = 0, surfaces = 0;
    for (auto _ : State) {
        const int64_t heap0 = HeapBytes(), surfaces0 = platform::headless::SurfaceBytes();
        THost host;
        plugsdk::TPlugObject* o = CreatePlugInstance(&host.Object, 2);
        o->Table->HandleMessage(o, plugsdk::hmEditorShow, 0, intptr_t(e.Window));
        vcl::Application->ProcessMessages();
        platform::UpdateWindow(platform::TWindowHandle(o->EditorWindow));
        State.PauseTiming();
        heap = HeapBytes() - heap0;
        surfaces = platform::headless::SurfaceBytes() - surfaces0;
        State.ResumeTiming();
        o->Table->DestroyPlugin(o);
        vcl::Application->ProcessMessages();
    }
    State.counters["heap_bytes"] = double(heap);
    State.counters["surface_bytes"] = double(surfaces);
}

}  // namespace

BENCHMARK(IdleSpectrum)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleSpectrum_Ref)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleSonogram)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleSonogram_Ref)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditorCreate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
