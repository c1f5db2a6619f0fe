// The DSP library binding (loading, resolving, reporting, the host's floating-point control) and
// the library's memory, vector and denormal-mode entries.
#include "dsp/DSP_IPP.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/SharedLibrary.h"

namespace {

using namespace dsp;

// The entry list macro applies the macro it is given to each entry, so #name yields the entry's
// name as text. EntryPointers expands the same list, so index i means the same entry in both
// vectors.
std::vector<std::string> EntryNames() {
#define DSP_IPP_NAME(name, result, params) #name,
    return {DSP_IPP_ENTRIES(DSP_IPP_NAME)};
#undef DSP_IPP_NAME
}

// Copies the values the entry pointers hold at the moment of the call. Call it again after a
// reload or unload, since an earlier vector keeps the old addresses.
std::vector<void*> EntryPointers() {
#define DSP_IPP_POINTER(name, result, params) reinterpret_cast<void*>(name),
    return {DSP_IPP_ENTRIES(DSP_IPP_POINTER)};
#undef DSP_IPP_POINTER
}

struct TFloatControl {
    // Holds the SSE control bits and the sticky exception flags together, so a comparison also
    // notices a flag that was raised or cleared.
    unsigned Mxcsr = 0;
    uint16_t X87 = 0;
    bool operator==(const TFloatControl&) const = default;
};

TFloatControl ReadFloatControl() {
    TFloatControl c;
    c.Mxcsr = _mm_getcsr();
    __asm__ volatile("fnstcw %0" : "=m"(c.X87));
    return c;
}

// Loads both control words, SSE and x87, because the two units keep separate settings and
// restoring one leaves the other changed.
void WriteFloatControl(const TFloatControl& c) {
    __asm__ volatile("fldcw %0" : : "m"(c.X87));
    _mm_setcsr(c.Mxcsr);
}

// Puts the thread's floating-point control back however a test leaves it.
class TFloatControlRestore {
public:
    // Being a destructor, this also runs when a failed ASSERT returns early from the test body,
    // and it runs before the fixture's TearDown.
    ~TFloatControlRestore() { WriteFloatControl(Saved); }

private:
    // Read when the object is constructed, so declare the object before the test's first change to
    // the control words.
    TFloatControl Saved = ReadFloatControl();
};

// MXCSR bits: denormals-are-zero is bit 6, the underflow mask is bit 11 and flush-to-zero is bit
// 15. A set mask bit means underflow does not trap.
constexpr unsigned MxcsrDAZ = 0x0040, MxcsrUM = 0x0800, MxcsrFTZ = 0x8000;

const std::set<std::string> StandInEntries = {"ippMalloc", "ippFree", "ippsMove_8u", "ippsZero_8u",
                                              "ippSetFlushToZero"};

// Every test leaves the process with the real library bound again.
class DSPBinding : public ::testing::Test {
protected:
    // Starts each test with an empty log, so that the exact comparisons of output lines see only
    // what the test itself caused.
    void SetUp() override { platform::ClearDebugOutput(); }
    void TearDown() override { ReloadDSPLibraryFrom(""); }
};

TEST_F(DSPBinding, ResolvesEveryEntryOfTheRealLibrary) {
    ASSERT_TRUE(ReloadDSPLibraryFrom(""));
    EXPECT_TRUE(DSPLibraryLoaded());
    EXPECT_TRUE(DSPLibraryComplete());
    const auto names = EntryNames();
    const auto pointers = EntryPointers();
    // Comparing with a direct lookup by name catches a pointer bound to the wrong entry, which a
    // plain null check would let through.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(pointers[i], platform::LibrarySymbol(DSPLibraryModule(), names[i].c_str())) << names[i];
    EXPECT_TRUE(platform::DebugOutputLines().empty());
}

TEST_F(DSPBinding, LoadsOncePerProcess) {
    EXPECT_TRUE(LoadDSPLibrary());
    void* module = DSPLibraryModule();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(LoadDSPLibrary());
    EXPECT_EQ(DSPLibraryModule(), module);

    // After a load that found entries missing, a second request repeats that result and reports nothing.
    EXPECT_FALSE(ReloadDSPLibraryFrom(DSP_STANDIN_PATH));
    // The reload may have changed the module, so the handle is read again before it serves as the
    // reference.
    module = DSPLibraryModule();
    // The reload has just reported its missing entries; without this clear the final check could
    // not tell whether the second request reported them again.
    platform::ClearDebugOutput();
    EXPECT_FALSE(LoadDSPLibrary());
    EXPECT_EQ(DSPLibraryModule(), module);
    EXPECT_TRUE(platform::DebugOutputLines().empty());
}

TEST_F(DSPBinding, ReportsEachMissingEntryAndResolvesTheRest) {
    // The result is false although the library did load: it tells whether every entry was
    // resolved, not whether the file was opened.
    EXPECT_FALSE(ReloadDSPLibraryFrom(DSP_STANDIN_PATH));
    EXPECT_TRUE(DSPLibraryLoaded());
    EXPECT_FALSE(DSPLibraryComplete());

    const auto names = EntryNames();
    const auto pointers = EntryPointers();
    std::vector<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        if (StandInEntries.count(names[i])) {
            EXPECT_NE(pointers[i], nullptr) << names[i];
        } else {
            EXPECT_EQ(pointers[i], nullptr) << names[i];
            expected.push_back("IPP function not found: " + names[i]);
        }
    }
    // Compares whole vectors, so the reports must come once per missing entry, in the order of the
    // entry list, with nothing else between them.
    EXPECT_EQ(platform::DebugOutputLines(), expected);

    // Found under the legacy prefix only.
    EXPECT_EQ(reinterpret_cast<void*>(ippsZero_8u), platform::LibrarySymbol(DSPLibraryModule(), "legacy90ippsZero_8u"));
    // Clearing two bytes from offset 1 turns 1, 2, 3, 4 into 1, 0, 0, 4. The outer bytes show that
    // the pointer found under the other name works and respects its length.
    Ipp8u bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(ippsZero_8u(bytes + 1, 2), ippStsNoErr);
    EXPECT_EQ(std::vector<Ipp8u>(bytes, bytes + 4), (std::vector<Ipp8u>{1, 0, 0, 4}));
}

TEST_F(DSPBinding, MissingFileLeavesEveryPointerEmptyAndSaysNothing) {
    EXPECT_FALSE(ReloadDSPLibraryFrom("/nonexistent/folder/dsp_ippv2_x64.so"));
    EXPECT_FALSE(DSPLibraryLoaded());
    EXPECT_FALSE(DSPLibraryComplete());
    EXPECT_EQ(DSPLibraryModule(), nullptr);
    // Pointers bound by an earlier load must be emptied as well, or callers could jump into a
    // library that is no longer the bound one.
    for (void* p : EntryPointers()) EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(platform::DebugOutputLines().empty());
    EXPECT_FALSE(LoadDSPLibrary());  // the attempt was this process's load
}

TEST_F(DSPBinding, UnloadEmptiesThePointersAndAllowsALaterLoad) {
    ASSERT_TRUE(LoadDSPLibrary());
    UnloadDSPLibrary();
    EXPECT_FALSE(DSPLibraryLoaded());
    EXPECT_EQ(DSPLibraryModule(), nullptr);
    for (void* p : EntryPointers()) EXPECT_EQ(p, nullptr);
    // An unload makes the next request load again, unlike a failed load, whose result is simply
    // repeated.
    EXPECT_TRUE(LoadDSPLibrary());
    EXPECT_NE(ippMalloc, nullptr);
}

// The library switches on flush-to-zero and denormals-are-zero for the loading thread; the
// host's own settings must survive, whatever they are.
class DSPBindingFloatControl : public DSPBinding, public ::testing::WithParamInterface<const char*> {};

TEST_P(DSPBindingFloatControl, LoadingKeepsTheThreadsFloatControl) {
    TFloatControlRestore restore;
    const TFloatControl host{0x1F80u | 0x6000u | 0x0001u, 0x027F};  // round to zero, invalid flag, 53-bit x87
    WriteFloatControl(host);
    ReloadDSPLibraryFrom(GetParam());
    const TFloatControl after = ReadFloatControl();
    // Puts the host values back before anything else runs, whatever the load did. They have
    // flush-to-zero clear, so the last check can only pass if the direct call sets it.
    WriteFloatControl(host);
    EXPECT_EQ(after.Mxcsr, host.Mxcsr);
    EXPECT_EQ(after.X87, host.X87);

    // The restore matters: the entry the binding calls does change the thread's control.
    ASSERT_NE(ippSetFlushToZero, nullptr);
    ippSetFlushToZero(1, nullptr);
    EXPECT_EQ(_mm_getcsr() & MxcsrFTZ, MxcsrFTZ);
}

INSTANTIATE_TEST_SUITE_P(Libraries, DSPBindingFloatControl, ::testing::Values("", DSP_STANDIN_PATH));

TEST_F(DSPBinding, CallsFlushToZeroOnceAtLoad) {
    TFloatControlRestore restore;
    ReloadDSPLibraryFrom(DSP_STANDIN_PATH);
    using TCalls = int (*)();
    // The counter is a function inside the loaded module, so this pointer is usable only while
    // that module stays loaded.
    auto calls = reinterpret_cast<TCalls>(platform::LibrarySymbol(DSPLibraryModule(), "StandInFlushToZeroCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(ippSetDenormAreZeros, nullptr);  // missing: skipped, not called
    // A repeated request must not run the load steps again, so the count stays at 1.
    LoadDSPLibrary();
    EXPECT_EQ(calls(), 1);
}

// The library's own entries, through the binding.
class DSPLibraryEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // Reloads only when an earlier test left the binding incomplete. The ASSERT that follows
        // keeps the test body from running, and from calling null pointers, if the real library
        // can't be bound.
        if (!DSPLibraryComplete()) ReloadDSPLibraryFrom("");
        ASSERT_TRUE(DSPLibraryComplete());
    }
};

TEST_F(DSPLibraryEntries, MallocGivesAlignedWritableBlocks) {
    // The lengths 63, 64 and 65 sit on either side of the 64-byte alignment that is checked, and
    // filling each block touches its full length.
    for (int len : {1, 3, 63, 64, 65, 1000, 1 << 20}) {
        Ipp8u* p = ippMalloc(len);
        ASSERT_NE(p, nullptr) << len;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << len;
        std::memset(p, 0xA5, size_t(len));
        ippFree(p);
    }
    // Zero and negative lengths give null rather than a block, and freeing null must be harmless.
    EXPECT_EQ(ippMalloc(0), nullptr);
    EXPECT_EQ(ippMalloc(-16), nullptr);
    ippFree(nullptr);
}

// From and To are offsets into one shared 96-byte buffer, so each offset plus Len must not exceed
// 96.
struct TMoveCase {
    int From, To, Len;
};

class DSPMove : public DSPLibraryEntries, public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(DSPMove, CopiesLikeMemmove) {
    const TMoveCase c = GetParam();
    std::vector<Ipp8u> data(96), expected;
    // Fills the buffer with 1 to 96, all different, so a byte copied from the wrong place shows
    // up.
    std::iota(data.begin(), data.end(), Ipp8u(1));
    expected = data;
    std::memmove(expected.data() + c.To, expected.data() + c.From, size_t(c.Len));
    EXPECT_EQ(ippsMove_8u(data.data() + c.From, data.data() + c.To, c.Len), ippStsNoErr);
    // Compares the whole buffer, so writes outside the target range fail too. For 0, 5, 40 the
    // target is bytes 5 to 44, and a plain forward copy would overwrite source bytes 5 to 39
    // before reading them.
    EXPECT_EQ(data, expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, DSPMove,
                         ::testing::Values(TMoveCase{0, 5, 40},    // overlapping, moving up
                                           TMoveCase{7, 1, 60},    // overlapping, moving down
                                           TMoveCase{10, 10, 30},  // onto itself
                                           TMoveCase{0, 50, 33},   // apart
                                           TMoveCase{95, 0, 1}));

TEST_F(DSPLibraryEntries, Copy64CopiesWholeElementsOnly) {
    // The target has one spare element at each end: 19 elements written from index 1 fill 1 to 19,
    // leaving 0 and 20 at -1 as guards.
    std::vector<Ipp64s> src(19), dst(21, -1);
    // Multiplication binds tighter than the exclusive or, so the low four bits of i are mixed into
    // the top of each product. This varies the high bytes as well as the low ones.
    for (size_t i = 0; i < src.size(); ++i) src[i] = int64_t(0x0102030405060708) * int64_t(i + 1) ^ int64_t(i << 60);
    EXPECT_EQ(ippsCopy_64s(src.data(), dst.data() + 1, 19), ippStsNoErr);
    EXPECT_EQ(dst.front(), -1);
    EXPECT_EQ(dst.back(), -1);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin() + 1));
}

TEST_F(DSPLibraryEntries, ZeroClearsExactlyTheRange) {
    std::vector<Ipp8u> data(40, 0x5A), expected(40, 0x5A);
    // Offset 3 and length 29 are both odd, so the range is bytes 3 to 31 with untouched bytes on
    // both sides.
    std::fill(expected.begin() + 3, expected.begin() + 3 + 29, 0);
    EXPECT_EQ(ippsZero_8u(data.data() + 3, 29), ippStsNoErr);
    EXPECT_EQ(data, expected);
}

TEST_F(DSPLibraryEntries, VectorEntriesRefuseBadArguments) {
    Ipp64s a[2] = {1, 2}, b[2] = {3, 4};
    Ipp8u x[2] = {5, 6}, y[2] = {7, 8};
    // The calls run while the array is being initialised; the loop only compares the stored
    // statuses. The checks after it show that the refused calls left the first target elements as
    // they were.
    struct TCase {
        const char* What;
        IppStatus Got, Expected;
    } cases[] = {
        {"copy null src", ippsCopy_64s(nullptr, b, 2), ippStsNullPtrErr},
        {"copy null dst", ippsCopy_64s(a, nullptr, 2), ippStsNullPtrErr},
        {"copy len 0", ippsCopy_64s(a, b, 0), ippStsSizeErr},
        {"copy len -1", ippsCopy_64s(a, b, -1), ippStsSizeErr},
        {"move null src", ippsMove_8u(nullptr, y, 2), ippStsNullPtrErr},
        {"move null dst", ippsMove_8u(x, nullptr, 2), ippStsNullPtrErr},
        {"move len 0", ippsMove_8u(x, y, 0), ippStsSizeErr},
        {"move len -3", ippsMove_8u(x, y, -3), ippStsSizeErr},
        {"zero null", ippsZero_8u(nullptr, 2), ippStsNullPtrErr},
        {"zero len 0", ippsZero_8u(x, 0), ippStsSizeErr},
        {"zero len -2", ippsZero_8u(x, -2), ippStsSizeErr},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(y[0], 7);
    EXPECT_EQ(x[0], 5);
}

// Denormal results and operands, computed at run time.
float Product(float a, float b) {
    // The volatile copies keep the compiler from working out the product in advance, so the
    // multiplication runs under the control word in force at that moment.
    volatile float x = a, y = b;
    return x * y;
}

TEST_F(DSPLibraryEntries, FlushToZeroSetsTheModeAndKeepsTheUnderflowMask) {
    TFloatControlRestore restore;
    _mm_setcsr((_mm_getcsr() & ~(MxcsrFTZ | MxcsrDAZ)) | MxcsrUM);
    // The product is about 1e-40, below the smallest normal float of about 1.18e-38 but still
    // representable as a denormal.
    EXPECT_NE(Product(1e-30f, 1e-10f), 0.0f);  // gradual underflow

    // The same variable goes to the enabling and the disabling call, since it carries the earlier
    // underflow mask between them.
    unsigned mask = 12345;
    EXPECT_EQ(ippSetFlushToZero(1, &mask), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & (MxcsrFTZ | MxcsrUM), MxcsrFTZ | MxcsrUM);
    EXPECT_EQ(Product(1e-30f, 1e-10f), 0.0f);
    EXPECT_EQ(ippSetFlushToZero(0, &mask), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & (MxcsrFTZ | MxcsrUM), MxcsrUM);
    EXPECT_NE(Product(1e-30f, 1e-10f), 0.0f);

    // Enabling masks underflow, as the mode needs; switching off gives the earlier mask back.
    _mm_setcsr(_mm_getcsr() & ~MxcsrUM);
    EXPECT_EQ(ippSetFlushToZero(1, &mask), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & (MxcsrFTZ | MxcsrUM), MxcsrFTZ | MxcsrUM);
    EXPECT_EQ(ippSetFlushToZero(0, &mask), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & (MxcsrFTZ | MxcsrUM), 0u);
    _mm_setcsr(_mm_getcsr() | MxcsrUM);

    // The mask pointer is optional: with null, the mode still switches on and off.
    EXPECT_EQ(ippSetFlushToZero(1, nullptr), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & MxcsrFTZ, MxcsrFTZ);
    EXPECT_EQ(ippSetFlushToZero(0, nullptr), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & MxcsrFTZ, 0u);
}

TEST_F(DSPLibraryEntries, DenormAreZerosTreatsDenormalOperandsAsZero) {
    TFloatControlRestore restore;
    // Flush-to-zero must be off here. The product with 1.0 is itself denormal, so that mode would
    // also give zero and hide whether the operand was treated as zero.
    _mm_setcsr(_mm_getcsr() & ~(MxcsrFTZ | MxcsrDAZ));
    const float denormal = 1e-40f;
    EXPECT_NE(Product(denormal, 1.0f), 0.0f);
    EXPECT_EQ(ippSetDenormAreZeros(1), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & MxcsrDAZ, MxcsrDAZ);
    EXPECT_EQ(Product(denormal, 1.0f), 0.0f);
    EXPECT_EQ(ippSetDenormAreZeros(0), ippStsNoErr);
    EXPECT_EQ(_mm_getcsr() & MxcsrDAZ, 0u);
    EXPECT_NE(Product(denormal, 1.0f), 0.0f);
}

}  // namespace
