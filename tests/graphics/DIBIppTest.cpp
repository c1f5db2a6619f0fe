// The DSP library's image entries, called through the binding as the bitmap layer calls them,
// against plain per-byte definitions: every width from 1 to past the vector block, so the vector
// bodies and their scalar tails both run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "DIBTestUtil.h"
#include "dsp/DSP_IPP.h"

namespace {

// Shared base of the tests that call the library through its entry pointers.
class DIBIpp : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test calls through entries that
    // did not load.
    void SetUp() override { ASSERT_TRUE(dibtest::LoadLibraryOnce()); }
    // The same size and seed give the same bytes on each run.
    static std::vector<uint8_t> Random(size_t N, uint32_t Seed) {
        std::mt19937 rng(Seed);
        std::vector<uint8_t> v(N);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    }
};

TEST_F(DIBIpp, EveryGraphicsEntryResolves) {
// The entry list is a macro that applies its argument to each entry. This check uses just the
// name, once for the pointer and once as text for the failure message.
#define DIB_CHECK(name, result, params) EXPECT_NE(reinterpret_cast<void*>(dsp::name), nullptr) << #name;
    DSP_IPP_ENTRIES_GRAPHICS(DIB_CHECK)
#undef DIB_CHECK
}

TEST_F(DIBIpp, CopiesBetweenChannelCounts) {
    for (int w = 1; w <= 21; ++w) {
        // Both steps are odd numbers and larger than the row, so rows start at changing alignments
        // and have spare bytes behind them that must not be touched.
        const int h = 3, ss = 4 * w + 5, ds = 4 * w + 3;
        const std::vector<uint8_t> src = Random(size_t(ss) * h, uint32_t(w));
        // The target and its expected copy start out with the same random bytes. The loops below
        // then change just what the call may change, and comparing whole buffers also catches
        // writes into the spare bytes.
        std::vector<uint8_t> a = Random(size_t(ds) * h, 99), b = a;
        // four to three: alpha dropped; bytes past the row stay
        ASSERT_EQ(dsp::ippiCopy_8u_AC4C3R(src.data(), ss, a.data(), ds, {w, h}), ippStsNoErr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) b[size_t(y * ds + 3 * x + c)] = src[size_t(y * ss + 4 * x + c)];
        ASSERT_EQ(a, b) << "AC4C3 width " << w;
        // three to four: colour copied, target alpha kept
        std::vector<uint8_t> t = Random(size_t(ds) * h, 77), u = t;
        ASSERT_EQ(dsp::ippiCopy_8u_C3AC4R(src.data(), ss, t.data(), ds, {w, h}), ippStsNoErr);
        // The fourth byte of each target pixel is left out of the loop, so it keeps its random
        // start value.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) u[size_t(y * ds + 4 * x + c)] = src[size_t(y * ss + 3 * x + c)];
        ASSERT_EQ(t, u) << "C3AC4 width " << w;
        // With equal channel counts each row is a plain copy of 3 * w bytes, whatever the two
        // steps are.
        std::vector<uint8_t> p = Random(size_t(ds) * h, 5), q = p;
        ASSERT_EQ(dsp::ippiCopy_8u_C3R(src.data(), ss, p.data(), ds, {w, h}), ippStsNoErr);
        for (int y = 0; y < h; ++y) std::memcpy(q.data() + y * ds, src.data() + y * ss, size_t(3 * w));
        ASSERT_EQ(p, q);
    }
    uint8_t one = 0;
    // A width of 0 and a null source are refused, each with its own status code.
    EXPECT_EQ(dsp::ippiCopy_8u_C4R(&one, 4, &one, 4, {0, 1}), ippStsSizeErr);
    EXPECT_EQ(dsp::ippiCopy_8u_C4R(nullptr, 4, &one, 4, {1, 1}), ippStsNullPtrErr);
}

TEST_F(DIBIpp, SetAndOr) {
    for (int n : {3, 4})
        for (int w = 1; w <= 40; w += 3) {
            // The seven bytes after each row stay random in both buffers and show whether a wide
            // store ran past the end.
            const int step = n * w + 7;
            std::vector<uint8_t> a = Random(size_t(step) * 2, uint32_t(w)), b = a;
            // The three-channel entry uses the first three values and the 4 goes unused, hence v[i
            // % n] in the expected bytes.
            const uint8_t v[4] = {1, 2, 3, 4};
            auto set = n == 3 ? dsp::ippiSet_8u_C3R : dsp::ippiSet_8u_C4R;
            ASSERT_EQ(set(v, a.data(), step, {w, 2}), ippStsNoErr);
            for (int y = 0; y < 2; ++y)
                for (int i = 0; i < n * w; ++i) b[size_t(y * step + i)] = v[i % n];
            ASSERT_EQ(a, b) << n << " " << w;
        }
    // Eleven words are set up but a length of 10 is passed, so the last one shows that the call
    // stops in time. The constant fills the top byte and leaves the lower three as they were.
    std::vector<uint32_t> x(11, 0x00123456u);
    ASSERT_EQ(dsp::ippsOrC_32u_I(0xFF000000u, x.data(), 10), ippStsNoErr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(x[size_t(i)], 0xFF123456u);
    EXPECT_EQ(x[10], 0x00123456u);
}

TEST_F(DIBIpp, AddAndSubtractSaturateAndScale) {
    for (int n : {3, 4})
        for (int sf : {0, 1, 3, -1})
            for (int w : {1, 5, 12, 17, 33}) {
                const int step = n * w + 2;
                // Four equal buffers: the library adds into a and subtracts in c, while b and d
                // receive the expected results.
                std::vector<uint8_t> a = Random(size_t(step) * 2, uint32_t(w * 7 + sf)), b = a, c = a, d = a;
                const uint8_t v[4] = {200, 17, 0, 99};
                auto add = n == 3 ? dsp::ippiAddC_8u_C3IRSfs : dsp::ippiAddC_8u_C4IRSfs;
                auto sub = n == 3 ? dsp::ippiSubC_8u_C3IRSfs : dsp::ippiSubC_8u_C4IRSfs;
                ASSERT_EQ(add(v, a.data(), step, {w, 2}, sf), ippStsNoErr);
                ASSERT_EQ(sub(v, c.data(), step, {w, 2}, sf), ippStsNoErr);
                // Scaling by 2^-sf rounds half to even.
                auto scale = [&](int s) {
                    // With sf = 1 a sum of 5 gives 2.5 and rounds to 2, while 7 gives 3.5 and
                    // rounds to 4. With sf = -1 a sum of 200 gives 400 and is held at 255.
                    double r = sf >= 0 ? s / double(1 << sf) : s * double(1 << -sf);
                    return std::clamp(int(std::nearbyint(r)), 0, 255);
                };
                for (int y = 0; y < 2; ++y)
                    for (int i = 0; i < n * w; ++i) {
                        const size_t k = size_t(y * step + i);
                        b[k] = uint8_t(scale(b[k] + v[i % n]));
                        // The target is the minuend and the constant is taken away from it, so 17
                        // - 200 ends at 0.
                        d[k] = uint8_t(scale(std::max(0, d[k] - v[i % n])));
                    }
                ASSERT_EQ(a, b) << "add n " << n << " sf " << sf << " w " << w;
                ASSERT_EQ(c, d) << "sub n " << n << " sf " << sf << " w " << w;
            }
}

TEST_F(DIBIpp, PremultiplyRoundsToNearest) {
    // Every colour byte against every alpha, through both the vector body and the tail.
    std::vector<uint8_t> px;
    // The colour level goes up in steps of 15, which gives 18 levels for each of the 256 alphas
    // and 4608 pixels in one long row. The three colour bytes differ, so a mix-up of channels
    // would show.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; c += 15)
            px.insert(px.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
    std::vector<uint8_t> ref = px;
    const int w = int(px.size() / 4);
    ASSERT_EQ(dsp::ippiAlphaPremul_8u_AC4IR(px.data(), w * 4, {w, 1}), ippStsNoErr);
    // A byte of 200 under alpha 100 becomes 20000 / 255 = 78.4, stored as 78. Exact halves cannot
    // occur because 255 is odd, so the rule for ties does not matter. The alpha byte itself stays.
    for (size_t i = 0; i < ref.size(); i += 4)
        for (int c = 0; c < 3; ++c) ref[i + c] = uint8_t(std::lround(ref[i + c] * ref[i + 3] / 255.0));
    EXPECT_EQ(px, ref);
}

TEST_F(DIBIpp, AlphaCompOverWithConstantAlphas) {
    const uint8_t a[4] = {200, 100, 0, 255}, b[4] = {10, 250, 128, 0};
    uint8_t d[4];
    // The call takes one opacity for each whole image, 128 for a and 255 for b, and the fourth
    // byte is mixed like the other three.
    ASSERT_EQ(dsp::ippiAlphaCompC_8u_C4R(a, 4, 128, b, 4, 255, d, 4, {1, 1}, ippAlphaOver), ippStsNoErr);
    for (int k = 0; k < 4; ++k) {
        // For the first byte this is 200 * 128 / 255 + 10 * 127 / 255 = 105.4. A difference of up
        // to 1 is accepted, so the library's rounding is not pinned.
        const double want = a[k] * 128 / 255.0 + b[k] * (1 - 128 / 255.0);
        EXPECT_NEAR(d[k], want, 1.0) << k;
    }
    ASSERT_EQ(dsp::ippiAlphaCompC_8u_C3R(a, 3, 255, b, 3, 255, d, 3, {1, 1}, ippAlphaOver), ippStsNoErr);
    EXPECT_EQ(0, std::memcmp(d, a, 3));  // an opaque source covers
    ASSERT_EQ(dsp::ippiAlphaCompC_8u_C3R(a, 3, 0, b, 3, 255, d, 3, {1, 1}, ippAlphaOverPremul), ippStsNoErr);
    EXPECT_EQ(d[0], 210);  // premultiplied colour adds to the uncovered target
    // An unknown composition type must come back as an argument error.
    EXPECT_EQ(dsp::ippiAlphaCompC_8u_C3R(a, 3, 0, b, 3, 0, d, 3, {1, 1}, IppiAlphaType(99)), ippStsBadArgErr);
}

TEST_F(DIBIpp, ResizeNearestAndFlat) {
    const int sw = 3, sh = 2;
    const std::vector<uint8_t> src = Random(size_t(sw * 4) * sh, 3);
    std::vector<uint8_t> dst(size_t(6 * 4) * 4, 0);
    const IppiRect sr{0, 0, sw, sh}, dr{0, 0, 6, 4};
    int size = 0;
    // The caller owns the work buffer, so its size is asked for before the resize call.
    ASSERT_EQ(dsp::ippiResizeGetBufSize(sr, dr, 4, IPPI_INTER_NN, &size), ippStsNoErr);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    ASSERT_EQ(dsp::ippiResizeSqrPixel_8u_C4R(src.data(), {sw, sh}, sw * 4, sr, dst.data(), 24, dr, 2, 2, 0, 0,
                                             IPPI_INTER_NN, buffer.data()),
              ippStsNoErr);
    // Doubling 3 x 2 to 6 x 4 turns each source pixel into a 2 x 2 block, so target (5, 3) comes
    // from source (2, 1).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(dst[size_t(y * 24 + 4 * x + c)], src[size_t((y / 2) * sw * 4 + 4 * (x / 2) + c)]);
    // Linear at factor 1 is the identity.
    std::vector<uint8_t> same(src.size());
    // The four-channel rows are passed as single-channel rows of 12 bytes, which keeps the byte
    // count the same.
    ASSERT_EQ(dsp::ippiResizeSqrPixel_8u_C1R(src.data(), {sw * 4, sh}, sw * 4, {0, 0, sw * 4, sh}, same.data(), sw * 4,
                                             {0, 0, sw * 4, sh}, 1, 1, 0, 0, IPPI_INTER_LINEAR, buffer.data()),
              ippStsNoErr);
    EXPECT_EQ(same, src);
    // A horizontal factor of 0 has its own status code.
    EXPECT_EQ(dsp::ippiResizeSqrPixel_8u_C1R(src.data(), {sw, sh}, sw, sr, same.data(), sw, dr, 0, 1, 0, 0,
                                             IPPI_INTER_LINEAR, buffer.data()),
              ippStsResizeFactorErr);
    // Both factors are valid here, so the interpolation code is what the call refuses.
    EXPECT_EQ(
        dsp::ippiResizeSqrPixel_8u_C1R(src.data(), {sw, sh}, sw, sr, same.data(), sw, dr, 1, 1, 0, 0, 3, buffer.data()),
        ippStsInterpolationErr);
}

}  // namespace
