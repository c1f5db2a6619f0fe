// The plugin library as a host meets it: loaded with dlopen, one exported symbol, the binary layout
// of the returned object, its info record and its operation table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/PluginLoading.h"
#include "support/ToolRun.h"

namespace {

// Loads the built plugin with dlopen and checks it purely as a binary: exported names, byte
// offsets in the returned object and its info record, and calls through the function table. The
// fixture loads and unloads the library around each test, so an instance must be destroyed through
// slot 0 before the test body ends. Calls the plugin makes back to the host land in one shared
// list, which a test clears before creating its instance.
std::string LibraryPath() { return plugtest::PluginPath(); }

// The host's view: raw offsets only, no header of the plugin's.
using TCreate = void* (*)(void* Host, intptr_t Tag);
using TSlot0 = void (*)(void*);
using TSlotMessage = intptr_t (*)(void*, int32_t, intptr_t, intptr_t);
using TSlotRender = void (*)(void*, const float*, float*, int32_t);
using TSlotReserved = intptr_t (*)(void*);

// Copies the bytes out instead of dereferencing a cast pointer, so offsets that are not aligned
// for T, such as a pointer at 4, are still valid to read.
template <class T>
T At(const void* Base, size_t Offset) {
    T v;
    std::memcpy(&v, static_cast<const char*>(Base) + Offset, sizeof v);
    return v;
}

std::vector<int32_t> Dispatched;
intptr_t HostDispatch(void*, intptr_t, int32_t Id, intptr_t, intptr_t) {
    Dispatched.push_back(Id);
    return 0;
}
// Only entry 0 is filled; the rest are null, so a call through another entry would crash.
void* HostTable[16] = {reinterpret_cast<void*>(&HostDispatch)};
struct {
    // Must stay first: on x64 this puts the table at offset 0 and AppWindow at 16.
    void** Table = HostTable;
    intptr_t Reserved = 0, AppWindow = 0;
} Host;

class PluginLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        plugtest::PinFontconfig();
        Handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << dlerror();
        Create = reinterpret_cast<TCreate>(dlsym(Handle, "CreatePlugInstance"));
        ASSERT_NE(Create, nullptr);
    }
    void TearDown() override {
        // Also runs when SetUp fails, so Handle can be null here.
        if (Handle) dlclose(Handle);
    }
    void* Handle = nullptr;
    TCreate Create = nullptr;
};

TEST_F(PluginLibrary, ExportsOnlyCreatePlugInstance) {
    const testsupport::TRun nm = testsupport::Run("nm -D --defined-only " + LibraryPath());
    ASSERT_EQ(nm.Status, 0) << nm.Err;
    std::vector<std::string> symbols;
    // Keeps the text after the last space, the symbol name; without a space, npos + 1 wraps to 0
    // and the whole line is kept.
    for (const std::string& line : testsupport::Lines(nm.Out)) symbols.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(symbols, std::vector<std::string>{"CreatePlugInstance"});
}

TEST_F(PluginLibrary, ObjectLayoutInfoRecordAndTable) {
    Dispatched.clear();
    void* plug = Create(&Host, 4242);
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(At<intptr_t>(plug, 8), 4242);
    EXPECT_EQ(At<intptr_t>(plug, 24), 0);  // no editor window before message 0
    EXPECT_EQ(At<void*>(plug, 168), static_cast<void*>(&Host));
    for (size_t o = 32; o < 168; ++o) ASSERT_EQ(At<uint8_t>(plug, o), 0) << "host layout byte " << o;

    const char* info = At<const char*>(plug, 16);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(At<int32_t>(info, 0), 1);
    EXPECT_STREQ(At<const char*>(info, 4), "Quelt Lumetra");  // unaligned: the record is packed
    EXPECT_STREQ(At<const char*>(info, 12), "Lumetra");
    EXPECT_EQ(At<int32_t>(info, 20), 0x00400000);
    EXPECT_EQ(At<int32_t>(info, 24), 3);
    for (size_t o = 28; o < 160; ++o) ASSERT_EQ(At<uint8_t>(info, o), 0) << "info byte " << o;

    void* const* table = At<void* const*>(plug, 0);
    for (int slot = 8; slot < 20; ++slot) EXPECT_EQ(reinterpret_cast<TSlotReserved>(table[slot])(plug), 0) << slot;
    auto message = reinterpret_cast<TSlotMessage>(table[1]);
    EXPECT_EQ(message(plug, 999, 1, 2), 0);

    // Audio passes through unchanged, in place and out of place.
    std::vector<float> in = {0.5f, -0.25f, 1e-40f, 3e38f, -0.0f, 7.0f}, out(6, 9.0f);
    reinterpret_cast<TSlotRender>(table[7])(plug, in.data(), out.data(), 3);
    // Compares bits, so a flushed 1e-40f or a -0.0f turned into 0.0f fails; 3 frames of two
    // channels make 6 floats, 24 bytes.
    EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * 4), 0);
    reinterpret_cast<TSlotRender>(table[7])(plug, in.data(), in.data(), 3);

    reinterpret_cast<TSlot0>(table[0])(plug);
    // Checked after slot 0 so that calls made during destruction count too; order matters.
    EXPECT_EQ(Dispatched, (std::vector<int32_t>{13, 46, 71, 29, 33}));
}

TEST_F(PluginLibrary, NullHostGivesNoInstanceOrAQuietOne) {
    // A host object without a table still gets a working instance: calls back are skipped.
    struct {
        void* Table = nullptr;
        intptr_t Reserved = 0, AppWindow = 0;
    } bare;
    void* plug = Create(&bare, 1);
    ASSERT_NE(plug, nullptr);
    void* const* table = At<void* const*>(plug, 0);
    reinterpret_cast<TSlotMessage>(table[1])(plug, 0, 0, 1);
    reinterpret_cast<TSlotMessage>(table[1])(plug, 11, 0, 0);
    reinterpret_cast<TSlot0>(table[0])(plug);
}

}  // namespace
