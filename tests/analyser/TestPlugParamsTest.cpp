// Parameters, host messages, parameter names and the saved state, through the operation table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "PlugHost.h"
#include "editor/SynthForm.h"
#include "graphics/DIBmp.h"
#include "platform/Registry.h"
#include "uikit/QuickDispMetrics.h"

using namespace analyser;
using testhost::TPlug;
using testhost::TStream;

namespace {

// Builds the bytes of a saved state by hand, so that the tests compare against a fixed layout and
// not against what Save happens to write. The layout is little-endian 32-bit words, then one byte
// per switch: 100, 0, 100, 7 and three flags give 4 x 4 + 3 = 19 bytes, with the switches at
// offsets 16 to 18.
std::vector<uint8_t> State(int32_t Version, int32_t M, int32_t A, int32_t F, std::vector<uint8_t> Flags) {
    std::vector<uint8_t> s;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // A negative Version leaves the word out altogether, which gives the earlier format: it starts
    // directly with M, and with two flags it is 14 bytes long.
    if (Version >= 0) put(Version);
    put(M), put(A), put(F);
    s.insert(s.end(), Flags.begin(), Flags.end());
    return s;
}

// Compares the whole list of message ids, so one extra, missing or reordered message during
// construction fails the test. The design values checked after it are the ones other tests here
// expect of an instance that has loaded nothing.
TEST(Construction, SendsHostMessagesInOrderAndStartsWithDesignValues) {
    TPlug plug;
    ASSERT_NE(plug.Object, nullptr);
    std::vector<int32_t> ids;
    for (const auto& d : plug.Host.Dispatches) ids.push_back(d.Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{13, 46, 71, 29, 33}));
    EXPECT_EQ(plug.Host.Dispatches.back().Value, 1);
    EXPECT_EQ(plug.Param(0, 0, apRead), 1);
    EXPECT_EQ(plug.Param(1, 0, apRead), 64);
    EXPECT_EQ(plug.Param(2, 0, apRead), 64);
    EXPECT_EQ(plug.Object->InstanceTag, 77);
    EXPECT_EQ(plug.Object->Host, &plug.Host.Object);
    EXPECT_EQ(plug.P().Windowing.load(), 1);
    EXPECT_EQ(plug.P().ShowPeaks.load(), 1);
    EXPECT_EQ(plug.P().Stereo.load(), 0);
    EXPECT_EQ(plug.P().Active.load(), 0);
    EXPECT_EQ(plug.P().PictureRows, 100);
}

// Returned is what the call itself gives back, Stored what a later read finds. They differ when a
// value is passed without a store flag.
struct TAccessCase {
    int32_t Index, Value, Flags, Returned, Stored;
};
class AccessParamCases : public ::testing::TestWithParam<TAccessCase> {};
TEST_P(AccessParamCases, StoresAndReturns) {
    const TAccessCase c = GetParam();
    TPlug plug;
    EXPECT_EQ(plug.Param(c.Index, c.Value, c.Flags), c.Returned);
    if (c.Index >= 0 && c.Index < 3) {
        EXPECT_EQ(plug.Param(c.Index, 0, apRead), c.Stored);
    }
}
// In the 0x21 rows Value is a fraction of 65536 that is scaled to the parameter's range, 1 for
// parameter 0 and 128 for the other two: 16384 / 65536 x 128 = 32. Without that scaling a value is
// stored unchanged, even one far outside the range.
INSTANTIATE_TEST_SUITE_P(Table, AccessParamCases,
                         ::testing::Values(TAccessCase{0, 32768, 0x21, 0, 0},  // 0.5 rounds to even
                                           TAccessCase{0, 32769, 0x21, 1, 1}, TAccessCase{1, 65536, 0x21, 128, 128},
                                           TAccessCase{2, 16384, 0x21, 32, 32},
                                           TAccessCase{1, 7, apRead, 64, 64},  // read returns the stored value
                                           TAccessCase{1, 7, 0, 7, 64},        // no flags: neither stores nor reads
                                           TAccessCase{1, 1000, apStore, 1000, 1000},  // stored as given
                                           TAccessCase{0, -3, apStore, -3, -3}));

// The index is tried just below and just above the valid 0 to 2 and at both integer extremes.
// Comparing the whole saved state shows that no other parameter was written by mistake.
TEST(AccessParam, UnknownIndexReturnsValueAndChangesNothing) {
    TPlug plug;
    const std::vector<uint8_t> before = plug.Save();
    for (int32_t index : {-1, 3, 5, INT32_MAX, INT32_MIN}) EXPECT_EQ(plug.Param(index, 7, 0x37), 7);
    EXPECT_EQ(plug.Save(), before);
    EXPECT_TRUE(plug.Host.Hints.empty());
}

// A stored parameter keeps the number it was given, so the limit has to be applied where the value
// is used. This test looks at the derived values: the band edges for parameter 2, AmpByte and
// AmpHeight for parameter 1.
TEST(AccessParam, OutOfRangeValuesTakeEffectClamped) {
    TPlug plug;
    int32_t top[BandCount + 1], bottom[BandCount + 1];
    ComputeBandEdges(FrequencyScaleArgument(128), top);
    ComputeBandEdges(FrequencyScaleArgument(0), bottom);
    for (int32_t v : {129, 100000, INT32_MAX}) {
        plug.Param(2, v, apStore);
        for (int i = 0; i <= BandCount; ++i) ASSERT_EQ(plug.P().BandEdges[i].load(), top[i]) << v;
    }
    for (int32_t v : {-1, INT32_MIN}) {
        plug.Param(2, v, apStore);
        for (int i = 0; i <= BandCount; ++i) ASSERT_EQ(plug.P().BandEdges[i].load(), bottom[i]) << v;
    }
    plug.Param(1, 5000, apStore);
    // 5000 acts as 128, the top of the range. The design value 64 gives 256 and 100 below, and
    // twice that is 512 and 200.
    EXPECT_EQ(plug.P().AmpByte, 512);
    EXPECT_EQ(plug.P().AmpHeight, 200);
    plug.Param(1, -40, apStore);
    EXPECT_EQ(plug.P().AmpByte, 0);
    plug.Param(1, 64, apStore);
    EXPECT_EQ(plug.P().AmpByte, 256);
    EXPECT_EQ(plug.P().AmpHeight, 100);
    // The host scale with extreme values neither overflows nor stores anything unexpected.
    EXPECT_EQ(plug.Param(2, INT32_MAX, 0x21), int32_t(std::nearbyint(double(INT32_MAX) / 65536 * 128)));
}

TEST(BandEdges, KnownRows) {
    // Each row holds nine consecutive edges starting at index First, for the scale argument A. The
    // rows from 120 reach edge 128, which is 1024, one past the last bin. With A = 2000 edges 0 to
    // 7 are all 0, so the first seven bands are empty.
    struct TRow {
        int32_t A, First;
        int32_t Values[9];
    };
    const TRow rows[] = {{1, 0, {0, 26, 32, 37, 43, 49, 54, 60, 66}},
                         {1, 60, {408, 416, 424, 431, 439, 447, 454, 462, 470}},
                         {1, 120, {940, 950, 960, 971, 981, 992, 1003, 1013, 1024}},
                         {45, 0, {0, 3, 4, 5, 6, 7, 8, 8, 9}},
                         {45, 60, {123, 127, 131, 136, 140, 145, 150, 155, 161}},
                         {45, 120, {807, 831, 857, 883, 909, 937, 965, 994, 1024}},
                         {2000, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
                         {2000, 60, {20, 21, 22, 24, 25, 27, 28, 30, 32}},
                         {2000, 120, {645, 684, 724, 767, 813, 861, 912, 967, 1024}}};
    for (const TRow& r : rows) {
        int32_t e[BandCount + 1];
        ComputeBandEdges(r.A, e);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(e[r.First + i], r.Values[i]) << "A " << r.A << " edge " << r.First + i;
    }
    // The control runs from 1 to 2000, and its middle lies near the geometric mean of the two, the
    // square root of 2000 being 44.7, not near their average.
    EXPECT_EQ(FrequencyScaleArgument(0), 1);
    EXPECT_EQ(FrequencyScaleArgument(64), 45);
    EXPECT_EQ(FrequencyScaleArgument(128), 2000);
}

TEST(BandCenterFrequency, AndTheHintForParameterTwo) {
    TPlug plug;
    plug.Message(plugsdk::hmSampleRate, 0, 44100);
    // At the design scale the argument is 45 and band 64 lies between edges 140 and 145. The
    // expected value is that of bin 142: 142 x 44100 / 2048 = 3057.71. The hint below shows it
    // rounded to 3058.
    EXPECT_NEAR(plug.P().BandCenterFrequency(64), 3057.71, 0.01);
    // A band number outside 0 to 127 is taken as the nearest valid one.
    EXPECT_EQ(plug.P().BandCenterFrequency(-5), plug.P().BandCenterFrequency(0));
    EXPECT_EQ(plug.P().BandCenterFrequency(500), plug.P().BandCenterFrequency(127));
    plug.Param(2, 64, apStore | apShowHint);
    ASSERT_EQ(plug.Host.Hints.size(), 1u);
    EXPECT_EQ(plug.Host.Hints[0], "Center frequency = 3058Hz");
    plug.Param(1, 64, apStore | apShowHint);  // only parameter 2 has a hint
    EXPECT_EQ(plug.Host.Hints.size(), 1u);
    // Rates that are not positive 32-bit numbers are not taken.
    for (intptr_t bad : {intptr_t(0), intptr_t(-48000), intptr_t(1) << 40}) plug.Message(plugsdk::hmSampleRate, 0, bad);
    // The low 32 bits of 1 << 40 are all zero, so the range has to be checked before the value is
    // narrowed. The last good rate stays in force after each refused one.
    EXPECT_EQ(plug.P().SampleRate(), 44100);
}

TEST(Messages, SizeLimitsResetAndUnknownIds) {
    TPlug plug;
    int32_t rect[4] = {}, step[2] = {};
    // Both message arguments carry addresses here: four 32-bit integers for the limits and two for
    // the step.
    EXPECT_EQ(plug.Message(plugsdk::hmSizeLimits, intptr_t(rect), intptr_t(step)), 0);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{285, 159, 65536, 65536}));
    EXPECT_EQ(step[0], 1);
    EXPECT_EQ(step[1], 1);
    EXPECT_EQ(plug.Message(plugsdk::hmSizeLimits, 0, 0), 0);  // no buffers: nothing written, no crash

    plug.Activate();
    std::vector<float> tone(2 * 4096);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(float(i) * 0.3f);
    // 4096 sample pairs complete two analysis frames, at 2048 and 3584 pairs, so there are levels
    // for the reset to clear.
    plug.Render(tone);
    const std::vector<uint8_t> state = plug.Save();
    for (int32_t id : {2, 3, 6, 12, 22, 36, 1358, -1, INT32_MAX}) EXPECT_EQ(plug.Message(id, 5, 9), 0) << id;
    plug.Message(plugsdk::hmReset, 0, 1);  // only value 0 resets
    int32_t sum = 0;
    for (auto& v : plug.P().BandLevels[0]) sum += v.load();
    // Shows that the levels survived the unknown messages and the reset with value 1. Without a
    // positive sum here the zero checks after the real reset would prove nothing.
    EXPECT_GT(sum, 0);
    EXPECT_EQ(plug.Save(), state);
    // Cleared first, so that the 1 found afterwards can only have been set by the reset.
    plug.P().PictureChanged.store(0);
    plug.Message(plugsdk::hmReset, 0, 0);
    for (int c = 0; c < 2; ++c) {
        for (auto& v : plug.P().BandLevels[c]) EXPECT_EQ(v.load(), 0);
        for (auto& v : plug.P().BandPeaks[c]) EXPECT_EQ(v.load(), 0);
        for (auto& v : plug.P().PeakHold[c]) EXPECT_EQ(v.load(), 0);
    }
    EXPECT_EQ(plug.P().PictureChanged.load(), 1);
    // Each lock taken on the host has been given back.
    EXPECT_EQ(plug.Host.LockDepth, 0);
}

TEST(Messages, SizeLimitsAndPictureRowsFollowTheDisplayScale) {
    plugin::InitPlugLibrary();
    // 144 is one and a half times the usual 96 dots per inch. The settings must be read again
    // after the write and before the instance is made, since its picture rows are checked too.
    platform::RegWriteInteger(platform::THive::CurrentUser, uikit::SharedSettingsKey, "Main PPI", 144);
    uikit::ReadSharedSettings();
    TPlug plug;
    int32_t rect[4] = {}, step[2] = {};
    plug.Message(plugsdk::hmSizeLimits, intptr_t(rect), intptr_t(step));
    EXPECT_EQ(rect[0], 427);  // 285 x 1.5 = 427.5, rounded down
    // 159 x 1.5 = 238.5 becomes 238 both by rounding down and by rounding to even. Only the width
    // tells the two apart, as 427.5 to even would be 428.
    EXPECT_EQ(rect[1], 238);
    EXPECT_EQ(plug.P().PictureRows, 150);
    // The display scale is shared by the whole process, so it is put back for the tests that run
    // after this one.
    platform::RegClear();
    uikit::ReadSharedSettings();
}

TEST(Messages, ActiveFollowsEditorAndSuspendBit) {
    TPlug plug;
    EXPECT_EQ(plug.P().Active.load(), 0);
    // Any value but 0 means shown. 0x99 has bit 4 set, which suspends in hmProcessFlags but must
    // mean nothing in this message.
    plug.Message(plugsdk::hmEditorShow, 0, 0x99);
    EXPECT_EQ(plug.P().Active.load(), 1);
    plug.Message(plugsdk::hmProcessFlags, 0, 0x10);
    EXPECT_EQ(plug.P().Active.load(), 0);
    plug.Message(plugsdk::hmProcessFlags, 0, 0xEF);  // every bit but 4
    // The shown editor was remembered through the suspension: clearing the bit is enough, with no
    // second hmEditorShow.
    EXPECT_EQ(plug.P().Active.load(), 1);
    plug.Message(plugsdk::hmEditorShow, 0, 0);
    EXPECT_EQ(plug.P().Active.load(), 0);
}

TEST(ItemText, NamesAndOtherKinds) {
    TPlug plug;
    const char* names[] = {"^b^aOutput mode", "^b^aAmplification", "^b^aFrequency scale"};
    for (int i = 0; i < 3; ++i) {
        char buffer[32];
        // The buffer is filled with a letter so that a name written without its terminating zero
        // fails the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        plug.Object->Table->GetItemText(plug.Object, 0, i, 0, buffer);
        EXPECT_STREQ(buffer, names[i]);
        // The longest name, the third, has 19 characters and fills 20 bytes with its terminator.
        EXPECT_LE(std::strlen(buffer) + 1, 20u);
    }
    // Only kind 0 with index 0 to 2 has a name. For anything else the caller's buffer must stay as
    // it was, not become an empty string.
    for (auto [kind, index] : {std::pair{1, 0}, std::pair{0, 3}, std::pair{0, -1}, std::pair{-7, 1}}) {
        char buffer[8] = "keep";
        plug.Object->Table->GetItemText(plug.Object, kind, index, 0, buffer);
        EXPECT_STREQ(buffer, "keep");
    }
    plug.Object->Table->GetItemText(plug.Object, 0, 1, 0, nullptr);
}

TEST(SavedState, LayoutAndRoundTrip) {
    TPlug plug;
    plug.Param(0, 0, apStore);
    plug.Param(1, 100, apStore);
    plug.Param(2, 7, apStore);
    const std::vector<uint8_t> saved = plug.Save();
    EXPECT_EQ(saved, State(100, 0, 100, 7, {1, 1, 0}));
    TPlug other;
    other.Load(saved);
    EXPECT_EQ(other.Save(), saved);
    EXPECT_EQ(other.Param(1, 0, apRead), 100);
    // The band edges are not part of the saved bytes, so loading has to compute them anew from
    // parameter 2.
    EXPECT_EQ(other.P().BandEdges[5].load(), plug.P().BandEdges[5].load());
}

// A loaded state moves the controls and the switches' boxes (no click fires) and, once the
// editor's window runs its messages, shows its view.
TEST(SavedState, LoadMovesTheControlsAndTheView) {
    TPlug plug;
    // Runs the messages left over from construction, so that what the later calls to Pump change
    // comes from the loaded states.
    TPlug::Pump();
    editor::TSynthEditorForm& form = *plug.P().Form;
    ASSERT_EQ(plug.P().OutputMode.load(), 1);
    plug.Load(State(100, 0, 100, 7, {0, 1, 1}));
    EXPECT_EQ(form.AmpWheel->Value(), 100);
    EXPECT_EQ(form.FreqScaleWheel->Value(), 7);
    EXPECT_EQ(form.ModeSelect->Value(), 0);
    EXPECT_FALSE(form.WindowBtn->Down());
    EXPECT_TRUE(form.PeaksBtn->Down());
    EXPECT_TRUE(form.StereoBtn->Down());
    EXPECT_TRUE(plug.Host.ParamChanges.empty());  // moved, not changed by the user
    EXPECT_FALSE(plug.P().SonogramBuffer);
    TPlug::Pump();
    EXPECT_EQ(plug.P().OutputMode.load(), 0);
    plug.Load(State(100, 1, 64, 64, {1, 1, 1}));
    TPlug::Pump();
    EXPECT_EQ(plug.P().OutputMode.load(), 1);
    ASSERT_TRUE(plug.P().SonogramBuffer);
    // With Stereo on the buffer has twice the picture rows, 200 at the normal display scale.
    EXPECT_EQ(plug.P().SonogramBuffer->Height, 2 * plug.P().PictureRows);
}

TEST(SavedState, SwitchBytesAreNormalised) {
    TPlug plug;
    plug.Load(State(100, 1, 64, 64, {7, 0, 255}));
    EXPECT_EQ(plug.Save(), State(100, 1, 64, 64, {1, 0, 1}));
    EXPECT_EQ(plug.P().Stereo.load(), 1);
}

TEST(SavedState, EarlierFormatLoadsWithStereoOff) {
    for (int32_t mode : {0, 1}) {
        TPlug plug;
        // Stereo is switched on first, so that finding it off afterwards shows that the earlier
        // format clears it and does not merely leave the design value.
        plug.Load(State(100, 1, 64, 64, {1, 1, 1}));
        // The first word here is the mode, 0 or 1, where the present format has its version 100.
        // Both modes are tried because the loader must recognise either as data.
        plug.Load(State(-1, mode, 12, 99, {0, 1}));
        EXPECT_EQ(plug.Save(), State(100, mode, 12, 99, {0, 1, 0})) << mode;
        // A stream that cannot seek back gives the same result.
        TPlug noSeek;
        TStream s(State(-1, mode, 12, 99, {0, 1}));
        s.CanSeek = false;
        noSeek.Load(s);
        EXPECT_EQ(noSeek.Save(), State(100, mode, 12, 99, {0, 1, 0})) << mode;
    }
}

TEST(SavedState, ShortEmptyOversizedAndLyingStreamsKeepWhatWasNotDelivered) {
    const std::vector<uint8_t> full = State(100, 0, 20, 30, {0, 0, 1});
    const std::vector<uint8_t> design = State(100, 1, 64, 64, {1, 1, 0});
    for (size_t limit = 0; limit <= 19; ++limit) {
        TPlug plug;
        TStream s(full);
        s.Limit = limit;
        plug.Load(s);
        std::vector<uint8_t> expect = design;
        // What arrives replaces the design bytes one by one, and fewer than four bytes change
        // nothing. With 9 delivered, the mode becomes 0 and the low byte of parameter 1 turns 64
        // into 20, while parameter 2 and the switches keep their design values.
        if (limit >= 4) std::copy(full.begin() + 4, full.begin() + std::ptrdiff_t(limit), expect.begin() + 4);
        EXPECT_EQ(plug.Save(), expect) << "delivered " << limit;
    }
    TPlug big;
    std::vector<uint8_t> oversized = full;
    oversized.resize(5000, 0xAB);
    big.Load(oversized);
    EXPECT_EQ(big.Save(), full);

    TPlug liar;
    TStream s(full);
    s.Limit = 6;
    s.Overreport = true;  // claims more than asked; must not make us read past what we asked
    liar.Load(s);
    // Only the size is checked, because the values that result from a false byte count are not
    // laid down.
    EXPECT_EQ(liar.Save().size(), 19u);
}

TEST(SavedState, RandomBytesNeverBreakTheInstance) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        // Lengths from 0 to 39 cover streams cut short in any field as well as ones longer than
        // the 19 bytes of a full state.
        std::vector<uint8_t> bytes(rng() % 40);
        for (auto& b : bytes) b = uint8_t(rng());
        TPlug plug;
        plug.Load(bytes);
        const std::vector<uint8_t> saved = plug.Save();
        ASSERT_EQ(saved.size(), 19u);
        for (int i = 16; i < 19; ++i) ASSERT_LE(saved[i], 1);
        for (int i = 0; i <= BandCount; ++i) {
            ASSERT_GE(plug.P().BandEdges[i].load(), 0);
            ASSERT_LE(plug.P().BandEdges[i].load(), 1024);
        }
        plug.Activate();
        std::vector<float> audio(2 * 5000, 0.25f);
        // 5000 sample pairs are enough for two frames, so the analysis really runs with the band
        // edges that came out of the random bytes.
        plug.Render(audio);
        for (auto& v : plug.P().BandLevels[0]) ASSERT_GE(v.load(), 0);
        TPlug again;
        again.Load(saved);
        // A state once saved must load back to the same bytes, whatever out-of-range numbers it
        // carries.
        ASSERT_EQ(again.Save(), saved);
    }
}

TEST(SetOutputMode, SeedsAFallingSweepOfPeaks) {
    TPlug plug;
    plug.P().SetOutputMode(1);
    EXPECT_EQ(plug.P().OutputMode.load(), 1);
    for (int g = 0; g < PeakCount; ++g) {
        // Odd markers start at 4096 / 3 = 1365 and even ones at 0, in both channels.
        EXPECT_EQ(plug.P().BandPeaks[0][g].load(), (g & 1) * 4096 / 3);
        EXPECT_EQ(plug.P().BandPeaks[1][g].load(), (g & 1) * 4096 / 3);
        // A negative hold counts the frames a marker waits before it falls. In channel 0 marker 31
        // starts at -1 and falls on the second frame, marker 1 at -31 on the 32nd. Channel 1 has
        // the opposite order, so the two sweeps run in opposite directions.
        EXPECT_EQ(plug.P().PeakHold[0][g].load(), g - 32);
        EXPECT_EQ(plug.P().PeakHold[1][g].load(), -g);
    }
    EXPECT_EQ(plug.Host.LockDepth, 0);
}

}  // namespace
