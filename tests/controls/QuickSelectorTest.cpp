// The cell selectors driven through injected clicks, drags and wheel notches; values, events,
// hints and the cells' paint order read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "controls/QuickSelector.h"
#include "platform/Registry.h"
#include "platform/Windows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace controls::test {
namespace {

using platform::headless::InjectKey;
using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using platform::headless::InjectWheel;
using HB = platform::headless::TMouseButton;

// Checks which value a click, drag, notch or assignment leaves in a cell selector and which events
// it fires. Tests that need a live control get it from Make, which wires its three handlers to the
// fixture's Sink. Injected input is then pumped through the message loop before the value, Sink's
// counters and its paint lists are read. A second fixture installs a clock that the test ticks by
// hand, so a fade can be measured part way; without it highlights take their end values at once.
// The last test needs no window and works on the registry alone.
struct TSelectorSink : vcl::TObject {
    void Change(vcl::TObject*) { ++Changes; }
    void Release(vcl::TObject*) { ++Releases; }
    void PaintCell(vcl::TObject*, int32_t Cell, float Highlight, TRect R) {
        Cells.push_back(Cell);
        Highlights.push_back(Highlight);
        // Red above half highlight and blue otherwise lets a test tell from a screen pixel which
        // cell was drawn as selected.
        if (auto* b = Selector->Bitmap()) b->FillRect(R, Highlight > 0.5f ? 0xFFFF0000u : 0xFF0000FFu);
    }
    int Changes = 0, Releases = 0;
    std::vector<int32_t> Cells;
    std::vector<float> Highlights;
    TPaintBoxSelector* Selector = nullptr;
};

class SelectorTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        MakeRoot(300, 200);
    }
    // A paint-box selector of Cols x Rows cells of 20 x 20 at (10, 10) of the root.
    TPaintBoxSelector* Make(int32_t Cols, int32_t Rows, TSelectorOptions Options = {}) {
        // The form owns the selector, so a test deletes it only when the deletion is what it
        // checks.
        auto* s = new TPaintBoxSelector(Form);
        s->SetParent(Root);
        s->SetOptions(Options);
        s->SetBounds(10, 10, Cols * 20, Rows * 20);
        s->SetNumCols(Cols);
        s->SetNumRows(Rows);
        s->OnChange = vcl::TNotifyEvent::Of<&TSelectorSink::Change>(&Sink);
        s->OnRelease = vcl::TNotifyEvent::Of<&TSelectorSink::Release>(&Sink);
        s->OnPaintCell = TOnPaintCell_PaintBoxSelector::Of<&TSelectorSink::PaintCell>(&Sink);
        // Must be set before the Pump below: painting calls PaintCell, which goes through this
        // pointer.
        Sink.Selector = s;
        Pump();
        return s;
    }
    // Aims at the middle of a 20-pixel cell: column 2, row 0 gives (10 + 40 + 10, 10 + 0 + 10) =
    // (60, 20) in the root.
    void ClickCell(int32_t Col, int32_t Row, HB B = HB::Left) { Click(10 + Col * 20 + 10, 10 + Row * 20 + 10, B); }
    // Injected moves take screen coordinates, 100 more each way than the root's. The point is (5,
    // 5) inside the selector, so it lies in the first cell whatever the grid size. Positive N
    // steps to lower values.
    void Notch(int32_t N) {
        InjectMouseMove(100 + 15, 100 + 15);
        InjectWheel(N);
        Pump();
    }
    TSelectorSink Sink;
};

TEST_F(SelectorTest, NewSelectorIsAThreeByThreeGridWithoutDefault) {
    TNoPaintSelector s;
    EXPECT_EQ(s.NumCols(), 3);
    EXPECT_EQ(s.NumRows(), 3);
    // Values count from 0, so nine cells end at 8.
    EXPECT_EQ(s.Max(), 8);
    EXPECT_EQ(s.Value(), 0);
    EXPECT_EQ(s.DefaultValue(), NoDefault);
    EXPECT_EQ(s.HighVisibilityMode(), HV_OnDown);
    s.SetNumCols(0);  // below the type's range: stays at least 1
    EXPECT_EQ(s.NumCols(), 1);
}

TEST_F(SelectorTest, TwoCellSelectorTogglesOnEveryClickWhicheverCell) {
    TPaintBoxSelector* s = Make(2, 1);
    // The same cell is clicked three times, yet the value goes 0, 1, 0, 1: with two cells and no
    // options the position of the click does not matter.
    for (int32_t expected : {1, 0, 1}) {
        ClickCell(1, 0);
        EXPECT_EQ(s->Value(), expected);
    }
    ClickCell(0, 0);
    EXPECT_EQ(s->Value(), 0);
    EXPECT_EQ(Sink.Changes, 4);
    // With seCanSlide the clicked cell is chosen.
    s->SetOptions({seCanSlide});
    ClickCell(1, 0);
    // Cell 1 is already chosen, so this second click changes nothing and the count rises by one
    // only, from 4 to 5.
    ClickCell(1, 0);
    EXPECT_EQ(s->Value(), 1);
    EXPECT_EQ(Sink.Changes, 5);
}

TEST_F(SelectorTest, MiddleClickAndAltClickReset) {
    TPaintBoxSelector* s = Make(3, 1);
    ClickCell(0, 0, HB::Middle);  // no default: the cell under the pointer
    EXPECT_EQ(s->Value(), 0);
    ClickCell(2, 0, HB::Middle);
    EXPECT_EQ(s->Value(), 2);
    s->SetDefaultValue(1);
    // The two clicks above have already been counted; from here on one reset is expected to give
    // one change and one release.
    Sink.Changes = Sink.Releases = 0;
    ClickCell(2, 0, HB::Middle);
    EXPECT_EQ(s->Value(), 1);
    EXPECT_EQ(Sink.Changes, 1);
    EXPECT_EQ(Sink.Releases, 1);
    s->SetValue(2);
    InjectKey(platform::VkLMenu, true);
    ClickCell(0, 0);
    InjectKey(platform::VkLMenu, false);
    Pump();
    EXPECT_EQ(s->Value(), 1);
    EXPECT_EQ(Sink.Releases, 2);
    // The Alt reset must not leave the mouse captured once the button is up.
    EXPECT_EQ(platform::GetCapture(), platform::TWindowHandle(0));
}

TEST_F(SelectorTest, ValueFromCodeFiresNothing) {
    TPaintBoxSelector* s = Make(3, 1);
    s->SetValue(2);
    // The last of three cells is 2, so 99 is clamped to the value already held.
    s->SetValue(99);
    EXPECT_EQ(s->Value(), 2);
    s->SetValue(INT_MIN);
    EXPECT_EQ(s->Value(), 0);
    EXPECT_EQ(Sink.Changes, 0);
}

TEST_F(SelectorTest, WheelStepsBackwardsClampedOrWrapping) {
    TPaintBoxSelector* s = Make(3, 1);
    Notch(1);  // away from the user: the previous cell, clamped at 0
    EXPECT_EQ(s->Value(), 0);
    EXPECT_EQ(Sink.Changes, 0);
    // A notch fires OnRelease even when clamping leaves the value as it was and OnChange stays
    // silent.
    EXPECT_EQ(Sink.Releases, 1);
    s->SetOptions({seEndless});
    Notch(1);
    EXPECT_EQ(s->Value(), 2);
    EXPECT_EQ(Sink.Changes, 1);
    EXPECT_EQ(Sink.Releases, 2);
    Notch(-1);
    EXPECT_EQ(s->Value(), 0);
    InjectKey(platform::VkLShift, true);
    Notch(-1);  // Shift: two cells
    InjectKey(platform::VkLShift, false);
    EXPECT_EQ(s->Value(), 2);
}

TEST_F(SelectorTest, AltOrderNumbersDownTheColumns) {
    TPaintBoxSelector* s = Make(2, 2, {seAltOrder, seCanSlide});
    // Cell = column x rows + row here: column 1, row 0 gives 1 x 2 + 0 = 2, where numbering along
    // the rows would give 1.
    EXPECT_EQ(s->CellAt(25, 5), 2);  // column 1, row 0
    EXPECT_EQ(s->CellAt(5, 25), 1);
    EXPECT_EQ(s->CellRect(2), (TRect{20, 0, 40, 20}));
    ClickCell(1, 0);
    EXPECT_EQ(s->Value(), 2);
    // Outside the control the nearest edge cell answers.
    EXPECT_EQ(s->CellAt(-50, 500), 1);
}

TEST_F(SelectorTest, MustFitSharesTheWidthOut) {
    auto* s = new TNoPaintSelector(Form);
    s->SetParent(Root);
    s->SetOptions({seMustFit});
    s->SetBounds(0, 0, 50, 10);
    s->SetNumRows(1);
    s->SetNumCols(4);  // 12.5 pixels a cell: edges 0, 12, 25, 38, 50 (halves to even)
    EXPECT_EQ(s->CellRect(0), (TRect{0, 0, 12, 10}));
    EXPECT_EQ(s->CellRect(1), (TRect{12, 0, 25, 10}));
    EXPECT_EQ(s->CellRect(2), (TRect{25, 0, 38, 10}));
    EXPECT_EQ(s->CellRect(3), (TRect{38, 0, 50, 10}));
    // Right edges are exclusive: cell 3 starts at 38, so x = 37 is the last pixel of cell 2.
    EXPECT_EQ(s->CellAt(37, 5), 2);
}

TEST_F(SelectorTest, RightPressWithPopupMenuChangesNothing) {
    TPaintBoxSelector* s = Make(3, 1);
    vcl::TPopupMenu menu;
    s->SetPopupMenu(&menu);
    // This is x = 50 inside the selector, over cell 2, so a press that did act would show as a
    // value of 2.
    InjectMouseMove(100 + 10 + 50, 100 + 20);
    InjectMouseButton(HB::Right, true);
    Pump();
    EXPECT_EQ(s->Value(), 0);
    InjectMouseButton(HB::Right, false);
    Pump();
    // The menu is a local and the form-owned selector outlives it, so the link is cut before the
    // test returns.
    s->SetPopupMenu(nullptr);
    // Without a menu a right drag slides across the cells.
    InjectMouseMove(100 + 15, 100 + 20);
    InjectMouseButton(HB::Right, true);
    Pump();
    // The drag runs from x = 5 to x = 45 in the selector, cell 0 to cell 2, and works without
    // seCanSlide.
    InjectMouseMove(100 + 55, 100 + 20);
    Pump();
    EXPECT_EQ(s->Value(), 2);
    InjectMouseButton(HB::Right, false);
    Pump();
}

TEST_F(SelectorTest, SelectedCellIsPaintedLast) {
    TPaintBoxSelector* s = Make(3, 1);
    s->SetValue(1);
    // Make and SetValue may have painted already; the lists are emptied so that they hold just the
    // repaint asked for below.
    Sink.Cells.clear();
    Sink.Highlights.clear();
    s->Invalidate();
    Pump();
    ASSERT_GE(Sink.Cells.size(), 3u);
    // Only the last three calls are compared, so an additional paint pass before them does no
    // harm. The unselected cells come in order, then the selected one.
    const std::vector<int32_t> last3(Sink.Cells.end() - 3, Sink.Cells.end());
    EXPECT_EQ(last3, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(Sink.Highlights.back(), 1.0f);
    // x = 40 in the root is x = 30 in the selector, the middle of cell 1; the next line reads the
    // middle of cell 0.
    EXPECT_EQ(At(10 + 30, 20), 0xFFFF0000u);  // the selected cell as the handler drew it
    EXPECT_EQ(At(10 + 10, 20), 0xFF0000FFu);
}

TEST_F(SelectorTest, HoverShowsTheCellHint) {
    TPaintBoxSelector* s = Make(2, 2, {seCanSlide});
    // The part after the bar is the long hint, and the cell's own text is appended to it.
    s->SetHint("Mode|Output mode");
    s->Hints().Add("Spectrum");
    s->Hints().Add("Sonogram");
    struct THintSink : vcl::TObject {
        void Hint(vcl::TObject*) { Shown.push_back(vcl::Application->Hint()); }
        std::vector<std::string> Shown;
    } hints;
    vcl::Application->IdleHintTracking = false;
    vcl::Application->OnHint = vcl::TNotifyEvent::Of<&THintSink::Hint>(&hints);
    InjectMouseMove(100 + 35, 100 + 15);  // cell 1
    Pump();
    InjectMouseMove(100 + 35, 100 + 35);  // cell 3: no text for it
    Pump();
    // Detached before the assertions, because a failing ASSERT returns at once and the local sink
    // would be gone while the application still pointed to it.
    vcl::Application->OnHint = {};
    ASSERT_FALSE(hints.Shown.empty());
    EXPECT_EQ(hints.Shown.front(), "Output mode: Sonogram");
    EXPECT_EQ(hints.Shown.size(), 1u);
    EXPECT_EQ(vcl::Application->HintControl(), s);
}

TEST_F(SelectorTest, AnimatedChangeFadesBetweenCellsWithoutATimerAtOnce) {
    TPaintBoxSelector* s = Make(3, 1, {seAnimate});
    ASSERT_TRUE(s->HasCellCache());
    ClickCell(2, 0);
    EXPECT_EQ(s->Value(), 2);
    // No animation timer in this process: the cells take their end looks at once.
    EXPECT_EQ(s->CellInfo(2).Highlight, 1.0f);
    EXPECT_EQ(s->CellInfo(0).Highlight, 0.0f);
}

TEST_F(SelectorTest, ReversedAndHugeRangesStayInside) {
    TPaintBoxSelector* s = Make(3, 1, {seNoAutoMax});
    s->SetMin(5);
    s->SetMax(2);
    s->SetValueEx(100, true);
    // With Min above Max the result is Min, whatever was asked for.
    EXPECT_EQ(s->Value(), 5);
    s->SetOptions({seNoAutoMax, seEndless});
    s->SetMin(INT_MIN);
    s->SetMax(INT_MAX);
    s->SetValueEx(INT_MAX, true);
    EXPECT_EQ(s->Value(), INT_MAX);
    // The range spans 2^32 values, more than an int32_t can count, so neither the step nor the
    // wrap may be worked out in 32 bits.
    Notch(-1);  // one past the top wraps to the bottom
    EXPECT_EQ(s->Value(), INT_MIN);
    s->Invalidate();
    Pump();  // paints a bounded number of cells
}

TEST_F(SelectorTest, FreedDuringItsOwnOnChange) {
    TPaintBoxSelector* s = Make(2, 1);
    struct TKiller : vcl::TObject {
        void Change(vcl::TObject*) {
            delete *Target;
            *Target = nullptr;
        }
        TPaintBoxSelector** Target = nullptr;
    } killer;
    // Points at the test's own variable, so the handler can null it and the check below shows that
    // it ran.
    killer.Target = &s;
    s->OnChange = vcl::TNotifyEvent::Of<&TKiller::Change>(&killer);
    // Cell 0 is already selected, but a two-cell selector toggles on any click, so OnChange does
    // fire.
    ClickCell(0, 0);
    EXPECT_EQ(s, nullptr);
    Pump();
}

class AnimatedSelectorTest : public SelectorTest {
protected:
    void SetUp() override {
        // The clock is installed before the window exists and started after it; TearDown goes the
        // other way, so the controls are gone before the clock stops.
        Anim.Install();
        SelectorTest::SetUp();
        Anim.Start();
    }
    void TearDown() override {
        SelectorTest::TearDown();
        Anim.Stop();
    }
    TAnimationClock Anim;
};

// The new cell lights up in about 150 ms, the old one fades over about 450 ms.
TEST_F(AnimatedSelectorTest, CellsFadeAtTheirOwnSpeeds) {
    // A level of 0 makes highlights jump in the wheel tests, and this test needs a fade to
    // measure.
    uikit::FancyAnimations = std::max(uikit::FancyAnimations, 1);
    TPaintBoxSelector* s = Make(3, 1, {seAnimate});
    ClickCell(2, 0);
    EXPECT_EQ(s->Value(), 2);
    EXPECT_EQ(Sink.Changes, 1);
    // The value has already changed, but the looks move only with the ticks.
    EXPECT_EQ(s->CellInfo(2).Highlight, 0.0f);
    EXPECT_EQ(s->CellInfo(0).Highlight, 1.0f);
    Anim.Tick();
    // What is left of a fade after t ms is 0.01^(t / T). One 16 ms tick leaves about 0.61 for T =
    // 150 and 0.85 for T = 450, so the new cell stands near 0.39.
    const float k150 = float(std::pow(0.01, 16.0 / 150)), k450 = float(std::pow(0.01, 16.0 / 450));
    EXPECT_NEAR(s->CellInfo(2).Highlight, 1 - k150, 1e-5);
    EXPECT_NEAR(s->CellInfo(0).Highlight, k450, 1e-5);
    Anim.Tick(9);  // 160 ms: 1 % of the new cell's way left, the old one at 44 %
    EXPECT_NEAR(s->CellInfo(2).Highlight, 0.9926f, 1e-3);
    // 0.01^(160 / 450) is about 0.19.
    EXPECT_NEAR(s->CellInfo(0).Highlight, std::pow(0.01, 160.0 / 450), 1e-3);
    // 0.01^(256 / 150) is about 0.0004, below 1/2048 = 0.00049, so the highlight snaps to its end
    // and can be compared exactly. The old cell gets equally close at 768 ms, three times as long.
    Anim.Tick(6);  // 256 ms: within 1/2048, so exactly lit
    EXPECT_EQ(s->CellInfo(2).Highlight, 1.0f);
    Anim.Tick(32);  // 768 ms: the old cell is out
    EXPECT_EQ(s->CellInfo(0).Highlight, 0.0f);
    // Settled: the selector left the timer and paints no more.
    Sink.Cells.clear();
    Anim.Tick(3);
    EXPECT_TRUE(Sink.Cells.empty());
}

TEST(HighVisibilitySetting, ReadFromTheRegistry) {
    // The registry store and HighVisibility are shared by the whole process, so the test starts
    // from a known state and ends with the store empty and the flag false.
    platform::RegClear();
    HighVisibility = false;
    InitQuickSelector();
    EXPECT_FALSE(HighVisibility);
    platform::RegWriteInteger(platform::THive::CurrentUser, GeneralSettingsKey, "High Visibility", 1);
    InitQuickSelector();
    EXPECT_TRUE(HighVisibility);
    platform::RegWriteInteger(platform::THive::CurrentUser, GeneralSettingsKey, "High Visibility", 0);
    InitQuickSelector();
    EXPECT_FALSE(HighVisibility);
    platform::RegClear();
}

}  // namespace
}  // namespace controls::test
