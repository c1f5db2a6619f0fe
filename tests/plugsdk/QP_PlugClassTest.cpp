// The operation table's guard: an operation that throws gives the host the neutral result, and the
// instance keeps working.
#include <gtest/gtest.h>

#include <stdexcept>

#include "plugsdk/QP_PlugClass.h"

namespace {

using namespace plugsdk;

// Calls plugin operations through the table of function pointers, as a host does, to check that
// neither C++ exceptions nor null pointers reach the caller as failures. While Throw is set the
// overrides throw standard exceptions and a plain int, so the first case can compare each neutral
// result with the real one after the flag is cleared. The second case uses the base table with
// null objects, then a plugin whose host table has no functions in it.
class TThrowingPlug : public TQueltPlug {
public:
    using TQueltPlug::TQueltPlug;
    bool Throw = true;
    int Calls = 0;
    intptr_t HandleMessage(int32_t Id, intptr_t, intptr_t) override {
        ++Calls;
        if (Throw) throw std::runtime_error("boom");
        return Id + 1;
    }
    int32_t AccessParam(int32_t, int32_t Value, int32_t) override {
        if (Throw) throw std::bad_alloc();
        return Value * 2;
    }
    void SaveLoadState(IStream*, bool) override {
        if (Throw) throw 42;  // not even a std::exception
    }
    void GetItemText(int32_t, int32_t, intptr_t, char* D) override {
        if (Throw) throw std::logic_error("x");
        D[0] = 'k';
    }
    int32_t HandleEvent(int32_t, int32_t) override { throw std::runtime_error("y"); }
};

TEST(OperationTable, ThrowingOperationsReturnNeutralResultsAndTheNextCallWorks) {
    auto* plug = new TThrowingPlug(5, nullptr);
    TPlugObject* o = &plug->Object;
    EXPECT_EQ(o->Table->HandleMessage(o, 3, 0, 0), 0);
    // The neutral answer here is the value passed in, so 21 comes back; the working override
    // doubles it to 42 below.
    EXPECT_EQ(o->Table->AccessParam(o, 0, 21, 1), 21);
    o->Table->SaveLoadState(o, nullptr, 1);
    char text[4] = "abc";
    o->Table->GetItemText(o, 0, 0, 0, text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(o->Table->HandleEvent(o, 1, 1), 0);
    plug->Throw = false;
    EXPECT_EQ(o->Table->HandleMessage(o, 3, 0, 0), 4);
    EXPECT_EQ(o->Table->AccessParam(o, 0, 21, 1), 42);
    o->Table->GetItemText(o, 0, 0, 0, text);
    EXPECT_EQ(text[0], 'k');
    // The call that threw is counted too, because the counter goes up before the throw.
    EXPECT_EQ(plug->Calls, 2);
    o->Table->DestroyPlugin(o);
}

TEST(OperationTable, NullObjectsAndMissingHostSlotsAreHarmless) {
    const TPlugTable& t = TQueltPlug::BaseTable();
    EXPECT_EQ(t.HandleMessage(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(t.AccessParam(nullptr, 0, 9, 0), 9);
    t.RenderEffect(nullptr, nullptr, nullptr, 10);
    t.DestroyPlugin(nullptr);
    for (auto* r : t.Reserved) EXPECT_EQ(r(nullptr), 0);

    // Value initialisation makes every slot null, so each host call below finds no function.
    THostTable empty{};
    THostObject host{&empty, 0, 0};
    TQueltPlug plug(1, &host);
    EXPECT_EQ(plug.HostDispatch(13, 0, 0), 0);
    plug.LockProcessing();
    plug.UnlockProcessing();
    plug.HostShowHint("x");
    plug.EditorParamChanged(0, 0);
}

}  // namespace
