// TFFT and the library's real-FFT entries against a naive double-precision DFT in packed order.
#include "dsp/DSP_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dsp/DSP_IPP.h"
#include "runtime/dspipp/IppsFFTDescription.h"

namespace {

using namespace dsp;

constexpr double Pi = 3.14159265358979323846;

// Packed forward DFT: R0, R1, I1, ..., R(N/2-1), I(N/2-1), R(N/2); R0 alone for N = 1.
std::vector<double> NaivePackedDFT(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (size_t m = 0; m < n; ++m) {
        c[m] = std::cos(2 * Pi * double(m) / double(n));
        s[m] = std::sin(2 * Pi * double(m) / double(n));
    }
    std::vector<double> out(n);
    // The input is real, so bins above N/2 mirror those below and are left out, and bins 0 and N/2
    // have no imaginary part. That makes exactly N values: for N = 8, bin 3 goes to slots 5 and 6
    // and bin 4 to slot 7.
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            // The factors repeat with period N, so the index is reduced to the tables' range; the
            // angles stay below one turn and lose no accuracy to a large k * i.
            const size_t m = k * i % n;
            re += x[i] * c[m];
            im -= x[i] * s[m];
        }
        if (k == 0) out[0] = re;
        else if (2 * k == n) out[n - 1] = re;
        else {
            out[2 * k - 1] = re;
            out[2 * k] = im;
        }
    }
    return out;
}

// The references of the parametrised cases repeat; each is computed once.
const std::vector<double>& CachedPackedDFT(const std::vector<double>& x) {
    // The eight cases of an order use one block, so ten transforms serve the 80 cases. The
    // returned reference stays valid because map nodes do not move when others are added. Nothing
    // locks the map, so calls must stay on one thread; the threaded test does without it.
    static std::map<std::vector<double>, std::vector<double>> cache;
    auto it = cache.find(x);
    if (it == cache.end()) it = cache.emplace(x, NaivePackedDFT(x)).first;
    return it->second;
}

std::vector<double> RandomBlock(int Order, unsigned Seed) {
    // A fixed seed makes the block repeatable: the same order and seed give the same samples in
    // each call, which the cache above relies on.
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(size_t(1) << Order);
    for (double& v : x) v = d(rng);
    return x;
}

// A heap block whose usable part starts Offset bytes past a 64-byte boundary and is exactly Bytes
// long, so that the address sanitizer sees any access past its end.
class TBlock {
public:
    TBlock(size_t Bytes, size_t Offset)
        : Raw(static_cast<unsigned char*>(std::aligned_alloc(64, (Bytes + Offset + 63) / 64 * 64))),
          Data(Raw + Offset) {}
    ~TBlock() { std::free(Raw); }
    TBlock(const TBlock&) = delete;
    template <class T>
    T* As() {
        return reinterpret_cast<T*>(Data);
    }

private:
    // Raw stays declared before Data: members are initialised in this order, and Data is computed
    // from Raw.
    unsigned char* Raw = nullptr;
    unsigned char* Data = nullptr;
};

// Floats lose about eps * log2(N) of the block's energy per bin; doubles as much of theirs.
double Tolerance(int Order, uint8_t Precision) {
    // Order 11 in single precision, for example, gives 8 * 2e-7 * 12 * sqrt(2048), about 8.7e-4.
    // The square root follows the size of a typical bin of a random block, and Order + 1 keeps the
    // product from vanishing at order 0.
    const double eps = Precision == 1 ? 2e-7 : 5e-16;
    return 8 * eps * (Order + 1) * std::sqrt(double(size_t(1) << Order)) + eps;
}

// Runs Forward on a copy of x in the given precision and returns the result as doubles.
template <class T>
std::vector<double> RunForward(TFFT& fft, const std::vector<double>& x, bool InPlace, size_t SourceOffset,
                               void* Buffer = nullptr) {
    const size_t n = x.size();
    // In place only dst is used, and it takes the source's offset so that unaligned cases stay
    // unaligned. Out of place the destination starts on a 64-byte boundary whatever the source
    // does.
    TBlock src(n * sizeof(T), SourceOffset), dst(n * sizeof(T), InPlace ? SourceOffset : 0);
    T* in = InPlace ? dst.As<T>() : src.As<T>();
    for (size_t i = 0; i < n; ++i) in[i] = T(x[i]);
    std::vector<T> before(in, in + n);
    fft.Forward(in, dst.As<T>(), Buffer);
    // The source is compared byte by byte with the snapshot taken before the call, as an
    // out-of-place transform must leave it alone. In place it holds the result, so there is
    // nothing to compare.
    if (!InPlace) {
        EXPECT_EQ(std::memcmp(in, before.data(), n * sizeof(T)), 0) << "source changed";
    }
    return std::vector<double>(dst.As<T>(), dst.As<T>() + n);
}

std::vector<double> RunForward(TFFT& fft, const std::vector<double>& x, bool InPlace = false, size_t SourceOffset = 0,
                               void* Buffer = nullptr) {
    // The precision comes from the TFFT itself, so Init must have succeeded before; 1 selects
    // float blocks and anything else double.
    return fft.Precision == 1 ? RunForward<float>(fft, x, InPlace, SourceOffset, Buffer)
                              : RunForward<double>(fft, x, InPlace, SourceOffset, Buffer);
}

void ExpectNear(const std::vector<double>& Got, const std::vector<double>& Expected, double Tol) {
    // A failed ASSERT leaves only this function, so a wrong spectrum reports its first bad bin
    // once and the calling test goes on. The size check also guards the indexing below and catches
    // a result that was left empty.
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t i = 0; i < Got.size(); ++i) ASSERT_NEAR(Got[i], Expected[i], Tol) << "at " << i;
}

class FFTTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test may have left another library loaded, so an incomplete one is loaded again here.
        // If that fails, the fatal assertion keeps the test body from running.
        if (!DSPLibraryComplete()) ReloadDSPLibraryFrom("");
        ASSERT_TRUE(DSPLibraryComplete());
    }
};

struct TDFTCase {
    int Order;
    uint8_t Precision;
    bool InPlace;
    bool UnalignedSource;
};

class FFTAgainstDFT : public FFTTest, public ::testing::WithParamInterface<TDFTCase> {};

TEST_P(FFTAgainstDFT, GivesThePackedSpectrum) {
    const TDFTCase c = GetParam();
    TFFT fft;
    ASSERT_TRUE(fft.Init(c.Order, c.Precision, 1, IPP_FFT_NODIV_BY_ANY));
    fft.AllocateWorkBuffer();
    ASSERT_NE(fft.WorkBuffer, nullptr);
    const auto x = RandomBlock(c.Order, 1000u + unsigned(c.Order));
    const size_t offset = c.UnalignedSource ? (c.Precision == 1 ? 4 : 8) : 0;
    ExpectNear(RunForward(fft, x, c.InPlace, offset), CachedPackedDFT(x), Tolerance(c.Order, c.Precision));
}

std::vector<TDFTCase> DFTCases() {
    std::vector<TDFTCase> cases;
    for (int order : {0, 1, 2, 3, 4, 5, 7, 10, 11, 12})
        for (uint8_t precision : {uint8_t(1), uint8_t(2)})
            for (bool inPlace : {false, true})
                for (bool unaligned : {false, true}) cases.push_back({order, precision, inPlace, unaligned});
    return cases;
}

// googletest requires a distinct name for each case, so all four fields go in, as in
// Order11_32f_InPlace_Unaligned.
INSTANTIATE_TEST_SUITE_P(Orders, FFTAgainstDFT, ::testing::ValuesIn(DFTCases()), [](const auto& info) {
    const TDFTCase& c = info.param;
    return "Order" + std::to_string(c.Order) + (c.Precision == 1 ? "_32f" : "_64f") + (c.InPlace ? "_InPlace" : "") +
           (c.UnalignedSource ? "_Unaligned" : "");
});

TEST_F(FFTTest, ConstantBlockHasOnlyTheZeroBin) {
    for (uint8_t precision : {uint8_t(1), uint8_t(2)}) {
        TFFT fft;
        ASSERT_TRUE(fft.Init(11, precision, 1, IPP_FFT_NODIV_BY_ANY));
        fft.AllocateWorkBuffer();
        const auto y = RunForward(fft, std::vector<double>(2048, 1.0));
        // Exact equality is fair here: the partial sums of 2048 ones are integers that float holds
        // exactly.
        EXPECT_EQ(y[0], 2048.0);
        for (size_t i = 1; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.0, 1e-4) << "at " << i;
    }
}

struct TScaleCase {
    int Flag;
    int Order;
    uint8_t Precision;
};

class FFTScaling : public FFTTest, public ::testing::WithParamInterface<TScaleCase> {};

TEST_P(FFTScaling, DividesTheForwardResultAsTheFlagSays) {
    const TScaleCase c = GetParam();
    const double n = double(1 << c.Order);
    // Only two flags touch the forward direction; division on the inverse leaves the factor at 1,
    // like no division. For order 10 the two factors are 1/1024 and 1/32.
    const double factor = c.Flag == IPP_FFT_DIV_FWD_BY_N   ? 1 / n
                          : c.Flag == IPP_FFT_DIV_BY_SQRTN ? 1 / std::sqrt(n)
                                                           : 1;
    TFFT fft;
    ASSERT_TRUE(fft.Init(c.Order, c.Precision, 1, c.Flag));
    const auto x = RandomBlock(c.Order, 7);
    auto expected = NaivePackedDFT(x);
    for (double& v : expected) v *= factor;
    // The bound shrinks with the result. For order 10 in single precision, about 5.6e-4 divided by
    // 1024 gives 5.5e-7; the unscaled bound would hide errors in the much smaller values.
    ExpectNear(RunForward(fft, x), expected, Tolerance(c.Order, c.Precision) * factor);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FFTScaling,
    ::testing::Values(TScaleCase{IPP_FFT_DIV_FWD_BY_N, 10, 1}, TScaleCase{IPP_FFT_DIV_FWD_BY_N, 9, 2},
                      TScaleCase{IPP_FFT_DIV_INV_BY_N, 10, 1}, TScaleCase{IPP_FFT_DIV_INV_BY_N, 9, 2},
                      TScaleCase{IPP_FFT_DIV_BY_SQRTN, 10, 1},
                      TScaleCase{IPP_FFT_DIV_BY_SQRTN, 9, 1},  // odd order: irrational root
                      TScaleCase{IPP_FFT_DIV_BY_SQRTN, 9, 2}, TScaleCase{IPP_FFT_NODIV_BY_ANY, 10, 2}));

// Above the measured orders the plans are estimated; a shifted impulse gives every bin in closed
// form: X(k) = exp(-2 pi i k / N).
TEST_F(FFTTest, LargeOrdersGiveTheShiftedImpulse) {
    // The naive transform takes about N * N / 2 steps, some 5.5e11 at order 20, so these sizes
    // need the closed form. Bin N/2 is exp(-i pi) = -1 and sits in the last slot.
    for (int order : {17, 20}) {
        for (uint8_t precision : {uint8_t(1), uint8_t(2)}) {
            TFFT fft;
            ASSERT_TRUE(fft.Init(order, precision, 1, IPP_FFT_NODIV_BY_ANY));
            const size_t n = size_t(1) << order;
            std::vector<double> x(n, 0.0);
            x[1] = 1.0;
            const auto y = RunForward(fft, x);
            const double tol = precision == 1 ? 1e-5 : 1e-12;
            ASSERT_NEAR(y[0], 1.0, tol);
            ASSERT_NEAR(y[n - 1], -1.0, tol);
            for (size_t k = 1; k < n / 2; ++k) {
                ASSERT_NEAR(y[2 * k - 1], std::cos(2 * Pi * double(k) / double(n)), tol) << order << " " << k;
                ASSERT_NEAR(y[2 * k], -std::sin(2 * Pi * double(k) / double(n)), tol) << order << " " << k;
            }
        }
    }
}

TEST_F(FFTTest, OrdersUpTo24AreAccepted) {
    for (uint8_t precision : {uint8_t(1), uint8_t(2)}) {
        TFFT fft;
        EXPECT_TRUE(fft.Init(24, precision, 1, IPP_FFT_NODIV_BY_ANY));
        // The work buffer holds at least one block: 2^24 samples are 64 MiB in float and 128 MiB
        // in double, both within int32_t. Order 25 is the first one refused.
        EXPECT_GE(fft.WorkBufferSize(), int32_t((size_t(1) << 24) * (precision == 1 ? 4 : 8)));
        EXPECT_FALSE(fft.Init(25, precision, 1, IPP_FFT_NODIV_BY_ANY));
    }
}

// The caller's work buffer at any address, exactly as long as reported; the library aligns inside it.
TEST_F(FFTTest, UsesAnUnalignedWorkBufferOfTheReportedSize) {
    for (int order : {0, 1, 6, 11}) {
        for (uint8_t precision : {uint8_t(1), uint8_t(2)}) {
            TFFT fft;
            ASSERT_TRUE(fft.Init(order, precision, 1, IPP_FFT_NODIV_BY_ANY));
            const int32_t size = fft.WorkBufferSize();
            ASSERT_GT(size, 0);
            TBlock buffer(size_t(size), 3);
            const auto x = RandomBlock(order, 99);
            ExpectNear(RunForward(fft, x, false, precision == 1 ? 4 : 8, buffer.As<void>()), NaivePackedDFT(x),
                       Tolerance(order, precision));
            EXPECT_EQ(fft.WorkBuffer, nullptr);  // the caller's buffer served
        }
    }
}

TEST_F(FFTTest, LibraryAllocatesForANullWorkBuffer) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(9, 1, 1, IPP_FFT_NODIV_BY_ANY));
    const auto x = RandomBlock(9, 5);
    std::vector<float> in(x.begin(), x.end()), out(x.size());
    // The entry is called directly, past TFFT, which would supply a work buffer of its own for
    // null.
    EXPECT_EQ(
        ippsFFTFwd_RToPack_32f(in.data(), out.data(), static_cast<const IppsFFTSpec_R_32f*>(fft.Description), nullptr),
        ippStsNoErr);
    ExpectNear(std::vector<double>(out.begin(), out.end()), NaivePackedDFT(x), Tolerance(9, 1));
    const auto* description = static_cast<const IppsFFTSpec_R_32f*>(fft.Description);
    // This call overwrites in with the spectrum, so it has to follow the out-of-place one. The
    // comparison after it is exact: both ways must give equal values, not just close ones.
    EXPECT_EQ(ippsFFTFwd_RToPack_32f_I(in.data(), description, nullptr), ippStsNoErr);
    EXPECT_EQ(in, out);
}

// The CCS order holds the packed values with R0's zero imaginary part after it and R(N/2)'s at the
// end, bit for bit: written straight into an aligned destination, copied into any other, scaled
// as the flag says, and through the packed entry when the library lacks the CCS one.
TEST_F(FFTTest, CCSOrderHoldsThePackedValues) {
    // The entry is a replaceable global pointer. It is saved here, cleared for the runs without it
    // and put back straight after each call, with no assertion in between that could leave early;
    // the direct call further down and later tests use the same pointer.
    const T_ippsFFTFwd_RToCCS_32f entry = ippsFFTFwd_RToCCS_32f;
    for (int order : {1, 2, 6, 11}) {
        for (int flag : {IPP_FFT_NODIV_BY_ANY, IPP_FFT_DIV_FWD_BY_N}) {
            TFFT fft;
            ASSERT_TRUE(fft.Init(order, 1, 1, flag));
            fft.AllocateWorkBuffer();
            const size_t n = size_t(1) << order;
            const auto x = RandomBlock(order, unsigned(order + flag));
            std::vector<float> in(x.begin(), x.end()), packed(n);
            fft.Forward(in.data(), packed.data(), nullptr);
            // For N = 4, packed R0 R1 I1 R2 becomes R0 0 R1 I1 R2 0. Slots 1 and N + 1 keep the
            // zeros they are filled with here.
            std::vector<float> want(n + 2, 0.0f);
            want[0] = packed[0];
            std::copy(packed.begin() + 1, packed.end(), want.begin() + 2);
            for (bool withEntry : {true, false})
                for (size_t offset : {0, 4, 8}) {
                    SCOPED_TRACE(::testing::Message() << "order " << order << " flag " << flag << " offset " << offset
                                                      << (withEntry ? "" : " without the entry"));
                    TBlock dst((n + 2) * sizeof(float), offset);
                    // The NaN fill makes a slot that the transform skips show up, the two zeros
                    // included; memcmp then also tells 0 from -0.
                    std::fill_n(dst.As<float>(), n + 2, NAN);
                    ippsFFTFwd_RToCCS_32f = withEntry ? entry : nullptr;
                    fft.ForwardCCS(in.data(), dst.As<float>());
                    ippsFFTFwd_RToCCS_32f = entry;
                    EXPECT_EQ(std::memcmp(dst.As<float>(), want.data(), (n + 2) * sizeof(float)), 0);
                }
            // The library entry also takes the source's own array.
            std::vector<float> same(n + 2);
            std::copy(in.begin(), in.end(), same.begin());
            EXPECT_EQ(ippsFFTFwd_RToCCS_32f(same.data(), same.data(),
                                            static_cast<const IppsFFTSpec_R_32f*>(fft.Description), nullptr),
                      ippStsNoErr);
            EXPECT_EQ(same, want);
        }
    }
}

struct TSizeCase {
    int Order, Flag;
    IppStatus Expected;
};

class FFTGetSize : public FFTTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(FFTGetSize, ChecksOrderAndFlag) {
    const TSizeCase c = GetParam();
    for (auto getSize : {ippsFFTGetSize_R_32f, ippsFFTGetSize_R_64f}) {
        // The sizes start at -1 so that one left unset fails the checks below. A zero spec buffer
        // size is allowed. After a refusal only the status is checked.
        int specSize = -1, specBufferSize = -1, bufferSize = -1;
        EXPECT_EQ(getSize(c.Order, c.Flag, ippAlgHintFast, &specSize, &specBufferSize, &bufferSize), c.Expected);
        if (c.Expected == ippStsNoErr) {
            EXPECT_GT(specSize, 0);
            EXPECT_GE(specBufferSize, 0);
            EXPECT_GT(bufferSize, 0);
        }
    }
    // Both precisions are set up in the same memory one after the other, so neither description
    // may be used afterwards; only the statuses count.
    alignas(64) Ipp8u specMem[512];
    IppsFFTSpec_R_32f* spec32 = nullptr;
    IppsFFTSpec_R_64f* spec64 = nullptr;
    EXPECT_EQ(ippsFFTInit_R_32f(&spec32, c.Order, c.Flag, ippAlgHintFast, specMem, nullptr), c.Expected);
    EXPECT_EQ(ippsFFTInit_R_64f(&spec64, c.Order, c.Flag, ippAlgHintFast, specMem, nullptr), c.Expected);
}

// Orders run from 0 to 24, and the flag must be exactly one of 1, 2, 4 and 8: a combination such
// as 3 is refused, and so are 0, 16 and -8.
INSTANTIATE_TEST_SUITE_P(Cases, FFTGetSize,
                         ::testing::Values(TSizeCase{-1, 8, ippStsFftOrderErr}, TSizeCase{25, 8, ippStsFftOrderErr},
                                           TSizeCase{31, 1, ippStsFftOrderErr}, TSizeCase{11, 0, ippStsFftFlagErr},
                                           TSizeCase{11, 3, ippStsFftFlagErr}, TSizeCase{11, 16, ippStsFftFlagErr},
                                           TSizeCase{11, -8, ippStsFftFlagErr}, TSizeCase{0, 8, ippStsNoErr},
                                           TSizeCase{11, 1, ippStsNoErr}, TSizeCase{12, 2, ippStsNoErr},
                                           TSizeCase{5, 4, ippStsNoErr}));

TEST_F(FFTTest, EntriesRefuseNullPointers) {
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(ippsFFTGetSize_R_32f(11, 8, ippAlgHintFast, nullptr, &b, &c), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTGetSize_R_32f(11, 8, ippAlgHintFast, &a, nullptr, &c), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTGetSize_R_64f(11, 8, ippAlgHintFast, &a, &b, nullptr), ippStsNullPtrErr);
    alignas(64) Ipp8u specMem[512];
    IppsFFTSpec_R_32f* description = nullptr;
    EXPECT_EQ(ippsFFTInit_R_32f(nullptr, 11, 8, ippAlgHintFast, specMem, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInit_R_32f(&description, 11, 8, ippAlgHintFast, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(description, nullptr);

    TFFT fft;
    ASSERT_TRUE(fft.Init(4, 1, 1, 8));
    const auto* s = static_cast<const IppsFFTSpec_R_32f*>(fft.Description);
    float x[16] = {}, y[16] = {};
    EXPECT_EQ(ippsFFTFwd_RToPack_32f(nullptr, y, s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_32f(x, nullptr, s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_32f(x, y, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_32f_I(nullptr, s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_64f_I(nullptr, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(nullptr, y, s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(x, nullptr, s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f(x, y, nullptr, nullptr), ippStsNullPtrErr);
}

TEST_F(FFTTest, DescriptionOfTheOtherPrecisionIsRefused) {
    TFFT fft32, fft64;
    ASSERT_TRUE(fft32.Init(4, 1, 1, 8));
    ASSERT_TRUE(fft64.Init(4, 2, 1, 8));
    double x[16] = {1, 2, 3}, y[16] = {};
    float xf[16] = {1, 2, 3}, yf[16] = {};
    // The casts get the wrong description past the compiler, so the refusal has to come from a
    // check at run time. The exact error code is left open, but the outputs must stay zero.
    const auto* wrong64 = reinterpret_cast<const IppsFFTSpec_R_64f*>(fft32.Description);
    const auto* wrong32 = reinterpret_cast<const IppsFFTSpec_R_32f*>(fft64.Description);
    EXPECT_NE(ippsFFTFwd_RToPack_64f(x, y, wrong64, nullptr), ippStsNoErr);
    EXPECT_NE(ippsFFTFwd_RToPack_32f(xf, yf, wrong32, nullptr), ippStsNoErr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(y[i], 0.0);
        EXPECT_EQ(yf[i], 0.0f);
    }
}

class FFTPrecisionOutOfRange : public FFTTest, public ::testing::WithParamInterface<int> {};

TEST_P(FFTPrecisionOutOfRange, KeepsTheEarlierSetup) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(11, 1, 1, IPP_FFT_NODIV_BY_ANY));
    fft.AllocateWorkBuffer();
    void* description = fft.Description;
    const Ipp8u* work = fft.WorkBuffer.get();
    // Each argument differs from the first setup, so a field written before the precision is
    // checked would show. The description and the work buffer must keep their addresses, and the
    // transform at the end must still work with them.
    EXPECT_FALSE(fft.Init(10, uint8_t(GetParam()), 0, IPP_FFT_DIV_FWD_BY_N));
    EXPECT_EQ(fft.Order, 11);
    EXPECT_EQ(fft.Precision, 1);
    EXPECT_EQ(fft.Hint, 1);
    EXPECT_EQ(fft.ScaleFlag, IPP_FFT_NODIV_BY_ANY);
    EXPECT_EQ(fft.Description, description);
    EXPECT_EQ(fft.WorkBuffer.get(), work);
    const auto x = RandomBlock(11, 3);
    ExpectNear(RunForward(fft, x), NaivePackedDFT(x), Tolerance(11, 1));
}

INSTANTIATE_TEST_SUITE_P(Precisions, FFTPrecisionOutOfRange, ::testing::Values(0, 3, 255));

TEST_F(FFTTest, RefusedInitLeavesNoUsableDescription) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(6, 2, 1, IPP_FFT_NODIV_BY_ANY));
    // Unlike a bad precision, a refused order or flag drops the old description, while Order and
    // Precision keep their earlier values. Forward then does nothing and makes no work buffer. The
    // second pass already starts without a description.
    for (auto [order, flag] : {std::pair{25, 8}, std::pair{6, 5}}) {
        EXPECT_FALSE(fft.Init(order, 2, 1, flag));
        EXPECT_EQ(fft.Description, nullptr);
        EXPECT_EQ(fft.Order, 6);
        EXPECT_EQ(fft.Precision, 2);
        double x[64] = {1}, y[64] = {};
        fft.Forward(x, y, nullptr);
        for (double v : y) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(fft.WorkBuffer, nullptr);
    }
}

TEST_F(FFTTest, SecondInitFreesTheWorkBufferAndATransformMakesItAgain) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(11, 1, 1, IPP_FFT_NODIV_BY_ANY));
    fft.AllocateWorkBuffer();
    EXPECT_NE(fft.WorkBuffer, nullptr);
    // The old buffer was made for order 11, so a successful Init drops it instead of keeping it.
    // The next Forward without a caller's buffer makes a new one.
    ASSERT_TRUE(fft.Init(10, 1, 1, IPP_FFT_NODIV_BY_ANY));
    EXPECT_EQ(fft.WorkBuffer, nullptr);
    const auto x = RandomBlock(10, 11);
    ExpectNear(RunForward(fft, x), NaivePackedDFT(x), Tolerance(10, 1));
    EXPECT_NE(fft.WorkBuffer, nullptr);
    EXPECT_GT(fft.WorkBufferSize(), 0);
}

TEST_F(FFTTest, DataBufferStandsInForAMissingBlock) {
    TFFT fft;
    ASSERT_TRUE(fft.Init(8, 2, 1, IPP_FFT_NODIV_BY_ANY));
    fft.Forward(nullptr, nullptr, nullptr);
    ASSERT_NE(fft.DataBuffer, nullptr);
    // The address is read only after the first Forward, which creates the buffer. It stays in use
    // to the end of the test, so later transforms of this setup must keep the same buffer.
    auto* data = reinterpret_cast<double*>(fft.DataBuffer.get());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(data[i], 0.0);  // a zero block transformed in place

    const auto x = RandomBlock(8, 21);
    std::copy(x.begin(), x.end(), data);
    fft.Forward(nullptr, nullptr, nullptr);
    ExpectNear(std::vector<double>(data, data + 256), NaivePackedDFT(x), Tolerance(8, 2));

    // Out of place into DataBuffer.
    fft.Forward(x.data(), nullptr, nullptr);
    ExpectNear(std::vector<double>(data, data + 256), NaivePackedDFT(x), Tolerance(8, 2));
}

const dspipp::TFFTDescriptionR& DescriptionOf(const TFFT& fft) {
    // Call this only after a successful Init, since Description can be null otherwise.
    return *static_cast<const dspipp::TFFTDescriptionR*>(fft.Description);
}
void* PlanOf(const TFFT& fft) { return DescriptionOf(fft).Plan; }

// The library was built on this machine, so the wisdom it measured then covers every order up to
// 2^16 in both precisions; without it (a lost flag, a planner that no longer matches) the plans
// would quietly be estimated. Larger orders are estimated by design, and work.
TEST_F(FFTTest, PlansComeFromTheWisdomOfTheBuild) {
    for (const uint8_t precision : {1, 2})
        for (const int32_t order : {1, 2, 11, 12, 13, 16}) {
            TFFT fft;
            ASSERT_TRUE(fft.Init(order, precision, 1, IPP_FFT_NODIV_BY_ANY));
            EXPECT_TRUE(DescriptionOf(fft).FromWisdom) << "order " << order << " precision " << int(precision);
        }
    TFFT large;
    ASSERT_TRUE(large.Init(17, 1, 1, IPP_FFT_NODIV_BY_ANY));
    EXPECT_FALSE(DescriptionOf(large).FromWisdom);
    std::vector<float> ones(size_t(1) << 17, 1.0f), y(ones.size());
    large.Forward(ones.data(), y.data(), nullptr);
    EXPECT_EQ(y[0], float(ones.size()));
    EXPECT_EQ(*std::max_element(y.begin() + 1, y.end()), 0.0f);
}

// One plan per order and precision serves every description; Init after the first does no planning
// (measuring again on each Init would make the loop take many seconds).
TEST_F(FFTTest, DescriptionsShareOnePlanPerOrderAndPrecision) {
    TFFT a, b, c;
    ASSERT_TRUE(a.Init(13, 1, 1, IPP_FFT_NODIV_BY_ANY));
    ASSERT_TRUE(c.Init(13, 2, 1, IPP_FFT_NODIV_BY_ANY));
    void* plan = PlanOf(a);
    ASSERT_NE(plan, nullptr);
    EXPECT_NE(PlanOf(c), plan);
    for (int i = 0; i < 300; ++i) {
        // The flag alternates to show that scaling belongs to the description and not to the plan.
        // The last pass, i = 299, is odd and uses no division, which leaves b scaled like a; the
        // exact comparison below needs that.
        ASSERT_TRUE(b.Init(13, 1, 1, i % 2 ? IPP_FFT_NODIV_BY_ANY : IPP_FFT_DIV_FWD_BY_N));
        ASSERT_EQ(PlanOf(b), plan);
    }
    const auto x = RandomBlock(13, 8);
    const auto ya = RunForward(a, x), yb = RunForward(b, x);
    EXPECT_EQ(ya, yb);
    EXPECT_NEAR(ya[0], std::accumulate(x.begin(), x.end(), 0.0), 1e-2);
}

// Descriptions are built on several threads at once; the planner must see one at a time.
TEST_F(FFTTest, InitOnSeveralThreadsAtOnce) {
    constexpr int threads = 6;
    // got has its full size before the threads start, and each thread writes only its own element,
    // so no lock is needed. The inputs are complete by then too.
    std::vector<std::vector<double>> inputs, expected, got(threads);
    for (int t = 0; t < threads; ++t) {
        inputs.push_back(RandomBlock(5 + t, 40u + unsigned(t)));
        expected.push_back(NaivePackedDFT(inputs.back()));
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            TFFT fft;
            // A refused Init leaves got[t] empty, which the size check in ExpectNear reports after
            // the join. Orders 5 to 10 alternate between the precisions.
            if (fft.Init(5 + t, uint8_t(1 + t % 2), 1, IPP_FFT_NODIV_BY_ANY)) got[t] = RunForward(fft, inputs[t]);
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) ExpectNear(got[t], expected[t], Tolerance(5 + t, uint8_t(1 + t % 2)));
}

// Without the library or its transform entries nothing is called: Init refuses, Forward does nothing.
class FFTWithoutLibrary : public ::testing::TestWithParam<const char*> {
protected:
    // Loads the library again after each case, failed ones too, for the tests that follow. The
    // fixture does not build on FFTTest, whose SetUp demands a complete library.
    void TearDown() override { ReloadDSPLibraryFrom(""); }
};

TEST_P(FFTWithoutLibrary, RefusesAndDoesNothing) {
    ReloadDSPLibraryFrom(GetParam());
    TFFT fft;
    EXPECT_FALSE(fft.Init(11, 1, 1, IPP_FFT_NODIV_BY_ANY));
    EXPECT_EQ(fft.Description, nullptr);
    EXPECT_EQ(fft.WorkBufferSize(), 0);
    fft.AllocateWorkBuffer();
    EXPECT_EQ(fft.WorkBuffer, nullptr);
    std::vector<float> x(2048, 1.0f), y(2048, 0.0f);
    fft.Forward(x.data(), y.data(), nullptr);
    // With no description, a call without blocks must not create DataBuffer either; the check
    // further down looks for that.
    fft.Forward(nullptr, nullptr, nullptr);
    EXPECT_EQ(y, std::vector<float>(2048, 0.0f));
    std::vector<float> ccs(2050, 0.0f);
    fft.ForwardCCS(x.data(), ccs.data());
    EXPECT_EQ(ccs, std::vector<float>(2050, 0.0f));
    EXPECT_EQ(fft.DataBuffer, nullptr);
    // Release must also cope with an object that never had a successful Init.
    fft.Release();
}

INSTANTIATE_TEST_SUITE_P(Libraries, FFTWithoutLibrary,
                         ::testing::Values(DSP_STANDIN_PATH, "/nonexistent/folder/dsp_ippv2_x64.so"));

}  // namespace
