// The base under bad input and faults (controls freed in their own handlers, invalidation while
// painting, destroyed capture holders, huge and empty roots, lists of thousands of rectangles),
// and the fade and idle ticks on the shared animation timer driven by the test clock.
#include <memory>

#include "KitFixture.h"
#include "platform/Locator.h"
#include "platform/Screen.h"
#include "platform/SharedLibrary.h"
#include "platform/Windows.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickTimers.h"

namespace controls::test {
namespace {

TEST_F(KitTest, AControlFreedInItsOwnClickHandlerIsNotTouchedAgain) {
    MakeRoot();
    struct TKiller {
        void Clicked(vcl::TObject* Sender) { delete static_cast<TBox*>(Sender); }
    } k;
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    a->ControlStyle += vcl::csClickEvents;
    a->OnClick = vcl::TNotifyEvent::Of<&TKiller::Clicked>(&k);
    Pump();
    Click(20, 20);
    EXPECT_EQ(Root->ControlCount(), 0);
    EXPECT_EQ(At(20, 20), 0xFF203040u);  // its place repainted
}

// A paint that invalidates a sibling: the sibling repaints in the next cycle, nothing loops.
class TInvalidating : public TBox {
public:
    using TBox::TBox;
    TControl* Other = nullptr;
    void Paint() override {
        TBox::Paint();
        if (Other && Paints == 1) Other->Invalidate();
    }
};

TEST_F(KitTest, InvalidationDuringAPaintIsPaintedNext) {
    MakeRoot();
    auto* b = new TBox(Root, vcl::Bounds(60, 10, 40, 40), 0xFF00FF00);
    auto* a = new TInvalidating(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    a->Other = b;
    Pump();
    const int before = b->Paints;
    b->Fill = 0xFF0000FF;
    a->Paints = 0;
    a->Invalidate();
    Pump();
    EXPECT_EQ(b->Paints, before + 1);
    EXPECT_EQ(At(70, 20), 0xFF0000FFu);
}

TEST_F(KitTest, ACaptureHolderThatGoesLeavesNoCapturedControl) {
    MakeRoot();
    auto* w = new TPanelBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFF0000FF, false);
    Pump();
    CaptureMouse(w);
    ASSERT_EQ(KitCaptureControl(), w);
    delete w;
    EXPECT_EQ(KitCaptureControl(), nullptr);
    EXPECT_EQ(platform::GetCapture(), platform::TWindowHandle(0));
    Pump();
    EXPECT_EQ(At(20, 20), 0xFF203040u);
}

TEST_F(KitTest, AHugeRootPaintsOnlyWhatTheScreenShows) {
    Form = new vcl::TForm();
    Form->SetBounds(100, 100, 100000, 100000);
    Root = new TPanelBox(Form, vcl::Bounds(0, 0, 100000, 100000), 0xFF203040, true);
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    auto* far = new TBox(Root, vcl::Bounds(90000, 90000, 40, 40), 0xFF00FF00);
    PaintStats() = {};
    Form->Show();
    Pump();
    const int64_t desktop = int64_t(platform::VirtualDesktopWidth()) * platform::VirtualDesktopHeight();
    EXPECT_GE(PaintStats().RootPaints, 1);
    EXPECT_LE(PaintStats().RootPixels, desktop);
    EXPECT_EQ(At(20, 20), 0xFFFF0000u);
    EXPECT_GE(a->Paints, 1);
    EXPECT_EQ(far->Paints, 0);  // off the screen: not painted
}

TEST_F(KitTest, AnEmptyRootPaintsNothing) {
    MakeRoot(0, 0);
    auto* a = new TBox(Root, vcl::Bounds(0, 0, 10, 10), 0xFFFF0000);
    Pump();
    a->Invalidate();
    Pump();
    EXPECT_EQ(a->Paints, 0);
    PaintRootToBitmap(a, *std::make_unique<graphics::TDIB>(4, 4, 32), 0, 0);
    EXPECT_EQ(a->Paints, 0);
}

// Two thousand small opaque controls in a checker: every visible part is a region of its own.
TEST_F(KitTest, ListsOfThousandsOfRectanglesPaintRight) {
    MakeRoot(400, 300);
    for (int i = 0; i < 2000; ++i) {
        const int x = (i % 50) * 8, y = (i / 50) * 7;
        new TBox(Root, vcl::Bounds(x + (i / 50 % 2) * 3, y, 6, 6), 0xFF000000u | uint32_t(i * 2654435761u >> 8));
    }
    auto* top = new TBox(Root, vcl::Bounds(100, 100, 50, 50), 0xFFFFFFFF);
    Pump();
    EXPECT_EQ(At(120, 120), 0xFFFFFFFFu);
    EXPECT_EQ(At(395, 295), 0xFF203040u);
    top->SetVisible(false);
    Pump();
    EXPECT_NE(At(120, 120), 0xFFFFFFFFu);
}

// The shared animation timer of the font-cache library on the manual timer queue and test clock.
class AnimKitTest : public KitTest {
protected:
    using TAcquire = TAcquireSharedAnimTimer;
    static TAcquire LibraryAcquire() {
        static TAcquire acquire = [] {
            const platform::TLibraryHandle lib = platform::LoadLocatedLibrary("QuickFontCache.dll");
            return lib ? reinterpret_cast<TAcquire>(platform::LibrarySymbol(lib, "AcquireSharedAnimTimer")) : nullptr;
        }();
        return acquire;
    }
    void SetUp() override {
        KitTest::SetUp();
        platform::ResetScreen();
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        platform::TScreenSettings s;
        s.HasCompositionTiming = false;  // fixed 16 ms ticks
        platform::SetScreenSettings(s);
        ASSERT_NE(LibraryAcquire(), nullptr) << "QuickFontCache_x64.so not found beside the test";
        uikit::SetSharedAnimTimerSource(LibraryAcquire());
        uikit::InitQuickTimers();
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        uikit::FinalizeQuickTimers();
        uikit::SetSharedAnimTimerSource(nullptr);
        Pump();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::ResetScreen();
        KitTest::TearDown();
    }
    void Tick(int64_t Ms = 16) {
        Queue.Advance(Ms);
        Pump();
    }
    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
};

TEST_F(AnimKitTest, TheFadeRunsOnTheTimerAndEndsAtItsLooks) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    Pump();
    a->StartFade(true);
    int ticks = 0;
    int32_t last = a->PaintAlpha();
    while (a->FadeLevel() != 1 && ticks < 1000) {
        Tick();
        ++ticks;
        EXPECT_LE(a->PaintAlpha(), last);  // monotonic towards the faded look
        last = a->PaintAlpha();
    }
    EXPECT_EQ(a->PaintAlpha(), 100);
    EXPECT_GT(ticks, 5);  // it took time: about 600 ms to 1 % of the way
    EXPECT_LT(ticks, 100);
    a->StartFade(false);
    for (ticks = 0; a->FadeLevel() != 0 && ticks < 1000; ++ticks) Tick();
    EXPECT_EQ(a->PaintAlpha(), 256);
    // Done: the animation is off the timer, later ticks change nothing.
    PaintStats() = {};
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(PaintStats().RootPaints, 0);
}

TEST_F(AnimKitTest, IdleTicksCauseNoPaintAndNoBitmap) {
    MakeRoot();
    for (int i = 0; i < 12; ++i) new TBox(Root, vcl::Bounds(5 + i * 15, 10, 12, 12), 0xFF00FF00);
    struct TIdle {
        int Ticks = 0;
        void Step() { ++Ticks; }
    } idle;
    ASSERT_TRUE(uikit::RegisterAnimation(uikit::TAnimEvent::Of<&TIdle::Step>(&idle), false));
    Pump();
    PaintStats() = {};
    const int32_t temp = graphics::TempBitmapCount();
    const int64_t builds = PaintListBuildCount();
    for (int i = 0; i < 30; ++i) Tick();
    EXPECT_GT(idle.Ticks, 10);  // the timer did tick
    EXPECT_EQ(PaintStats().RootPaints, 0);
    EXPECT_EQ(PaintStats().BitmapsMade, 0);
    EXPECT_EQ(graphics::TempBitmapCount(), temp);
    EXPECT_EQ(PaintListBuildCount(), builds);
    uikit::UnregisterAnimationsOf(&idle);
}

}  // namespace
}  // namespace controls::test
