// A debugging host may unmask the divide-by-zero, overflow and underflow traps before it calls the
// plugin. No value it can send may then raise one: a trap is SIGFPE, the end of the host. Every
// slot is driven here with such values while the traps are unmasked; a trap ends the test program.
#include <fenv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "PlugHost.h"

namespace {

using namespace testhost;
using analyser::apRead;
using analyser::apShowHint;
using analyser::ParamCount;

// A current saved state: version 100, the three parameters, the three switches.
std::vector<uint8_t> State(int32_t P0, int32_t P1, int32_t P2, uint8_t Stereo) {
    std::vector<uint8_t> s(19, 1);
    const int32_t words[4] = {100, P0, P1, P2};
    std::memcpy(s.data(), words, sizeof words);
    s[18] = Stereo;
    return s;
}

constexpr int Traps = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// Unmasks the traps for its lifetime, after clearing flags raised earlier.
class TUnmaskedTraps {
public:
    TUnmaskedTraps() {
        feclearexcept(FE_ALL_EXCEPT);
        Previous = feenableexcept(Traps);
    }
    ~TUnmaskedTraps() {
        fedisableexcept(Traps);
        if (Previous > 0) feenableexcept(Previous);
    }
    TUnmaskedTraps(const TUnmaskedTraps&) = delete;
    TUnmaskedTraps& operator=(const TUnmaskedTraps&) = delete;

private:
    int Previous = 0;
};

const intptr_t HostValues[] = {0,      1,         2,  3,         4,          7,          8000, 44100,
                               192000, INT32_MAX, -1, INT32_MIN, INTPTR_MAX, INTPTR_MIN, 0x10, 0x1234};

TEST(FloatTraps, SampleRatesOfEveryMagnitude) {
    TUnmaskedTraps traps;
    TPlug plug;  // made and freed with the traps unmasked too
    for (const intptr_t rate : HostValues) {
        plug.Message(plugsdk::hmSampleRate, 0, rate);
        plug.Param(2, 64, apShowHint | apRead);  // the hint turns a band into hertz at this rate
    }
    // A rate of 1 Hz leaves 1 % after 0.015 samples: the factor is held at the smallest normal float.
    plug.Message(plugsdk::hmSampleRate, 0, 1);
    ASSERT_NE(plug.P().Renderer, nullptr);
    EXPECT_EQ(plug.P().Renderer->DecayFactor15ms, FLT_MIN);
    EXPECT_EQ(plug.P().Renderer->SampleRate, 1);
}

TEST(FloatTraps, EveryMessageAndParameter) {
    TUnmaskedTraps traps;
    TPlug plug;
    {
        for (int32_t id = -1; id <= 64; ++id) {
            // Index and value are pointers: message 5 below, message 35 in the snapshot tests.
            if (id == plugsdk::hmSizeLimits || id == plugsdk::hmSnapshot) continue;
            for (const intptr_t value : HostValues) {
                if (id == plugsdk::hmEditorShow && value != 0 && value != 0x1234) continue;  // a window handle
                plug.Message(id, 0, value);
                plug.Message(id, value, 0);
            }
        }
        int32_t rect[4] = {}, step[2] = {};
        plug.Message(plugsdk::hmSizeLimits, reinterpret_cast<intptr_t>(rect), reinterpret_cast<intptr_t>(step));
        const int32_t values[] = {INT32_MIN, -65536, -1, 0, 1, 63, 64, 65, 127, 128, 129, 65535, 65536, INT32_MAX};
        for (int32_t index = -1; index <= ParamCount; ++index)
            for (const int32_t value : values)
                for (int32_t flags = 0; flags < 0x40; ++flags) plug.Param(index, value, flags);
        char text[256];
        for (int32_t kind = -1; kind <= 2; ++kind)
            for (int32_t index = -1; index <= ParamCount; ++index)
                plug.Object->Table->GetItemText(plug.Object, kind, index, 0, text);
    }
    // Still a working instance.
    plug.Param(2, 64, analyser::apStore);
    EXPECT_EQ(plug.Param(2, 0, apRead), 64);
    EXPECT_EQ(plug.P().BandEdges[64].load(), 140);
}

TEST(FloatTraps, SavedStatesAndAudio) {
    TUnmaskedTraps traps;
    TPlug plug;  // made and freed with the traps unmasked too
    for (const int32_t v : {INT32_MIN, -1, 0, 128, INT32_MAX}) {
        plug.Load(State(v, v, v, 1));
        EXPECT_EQ(plug.Save().size(), 19u);
    }
    // Audio of every kind of float, in spectrum and stereo mode: the render call sets its own mode.
    plug.Activate();
    std::vector<float> audio(2 * 4096);
    const float kinds[] = {0.0f, FLT_MIN / 4, -FLT_MIN, 1.0f, FLT_MAX, -FLT_MAX, INFINITY, NAN};
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = kinds[(i / 7) % 8];
    std::vector<float> out(audio.size());
    for (const uint8_t stereo : {0, 1}) {
        plug.Load(State(0, 64, 64, stereo));
        for (int i = 0; i < 2; ++i) {
            plug.Render(audio.data(), out.data(), int32_t(audio.size() / 2));
            ASSERT_EQ(std::memcmp(out.data(), audio.data(), audio.size() * sizeof(float)), 0);
        }
    }
    // And plain audio is analysed again afterwards.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = std::sin(float(i / 2) * 0.3f);
    plug.Render(audio);
    plug.Render(audio);
    int32_t loudest = 0;
    for (const auto& level : plug.P().BandLevels[0]) loudest = std::max(loudest, level.load());
    EXPECT_GT(loudest, 3000);
    // The editor's pictures of both views, mono and stereo, and the modes' messages.
    for (const int32_t mode : {0, 1})
        for (const uint8_t stereo : {0, 1}) {
            plug.Load(State(mode, 128, 0, stereo));
            TPlug::Pump();
            plug.Render(audio);
            plug.P().EditorIdle();
            TPlug::Pump();
        }
    EXPECT_TRUE(plug.P().SonogramBuffer);
}

}  // namespace
