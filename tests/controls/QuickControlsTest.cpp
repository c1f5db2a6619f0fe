// The quick control base: paint roots and their lists, translucency, invalidation through the
// list, bounds and opacity changes, the fade arithmetic, fonts and scaling, hit testing, capture,
// the context-menu rule and dropped files; driven through injected input, read from the screen.
#include <cmath>

#include "KitFixture.h"
#include "platform/Windows.h"

namespace controls::test {
namespace {

using platform::headless::InjectDropFiles;
using platform::headless::TMouseButton;

constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, Back = 0xFF203040;

// Reads the window's update region without painting, so a test can tell what Invalidate did before
// the next Pump repaints.
bool UpdatePending(TWinControl* W) {
    platform::TRegion r;
    platform::GetUpdateRegion(W->WindowHandle(), r);
    return !r.Empty();
}

TEST_F(KitTest, RootPaintsItsControlsBottomToTopIntoOneBitmap) {
    MakeRoot();
    // a covers 10 to 50 and b 30 to 70 on both axes, so (45, 45) lies in both and shows which one
    // was painted last.
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    auto* b = new TBox(Root, vcl::Bounds(30, 30, 40, 40), Green);
    auto* w = new TPanelBox(Root, vcl::Bounds(100, 20, 50, 50), Blue, false);
    auto* inner = new TBox(w, vcl::Bounds(10, 10, 10, 10), Red);
    Pump();
    EXPECT_EQ(At(5, 5), Back);
    EXPECT_EQ(At(15, 15), Red);
    EXPECT_EQ(At(45, 45), Green);  // b above a
    EXPECT_EQ(At(105, 25), Blue);  // the windowed descendant, painted by the root
    EXPECT_EQ(At(115, 35), Red);   // its own windowless child
    EXPECT_GE(a->Paints, 1);
    EXPECT_GE(inner->Paints, 1);
    // Equal counts mean both boxes took part in the same root paints, although b lies partly over
    // a.
    EXPECT_EQ(b->Paints, a->Paints);
}

TEST_F(KitTest, ControlUnderAnOpaqueSiblingIsNeitherPaintedNorInvalidated) {
    MakeRoot();
    // This box spans 20 to 40 on both axes, wholly inside the opaque green box spanning 10 to 50
    // that is created after it, so no part of it is visible.
    auto* hidden = new TBox(Root, vcl::Bounds(20, 20, 20, 20), Red);
    new TBox(Root, vcl::Bounds(10, 10, 40, 40), Green);
    Pump();
    EXPECT_EQ(hidden->Paints, 0);
    EXPECT_EQ(At(25, 25), Green);
    hidden->Invalidate();
    // Checked before Pump, because painting would empty the update region and hide a needless
    // invalidation. A covered control must not make its root repaint.
    EXPECT_FALSE(UpdatePending(Root));
    Pump();
    EXPECT_EQ(hidden->Paints, 0);
}

TEST_F(KitTest, TranslucentControlBlendsOverItsSiblingAndZeroLeavesNoHole) {
    MakeRoot();
    new TBox(Root, vcl::Bounds(10, 10, 60, 60), Red);
    auto* t = new TBox(Root, vcl::Bounds(30, 30, 60, 60), Blue);
    t->SetPaintAlpha(128);
    Pump();
    // (40, 40) lies in the red box (10 to 70) and the blue one (30 to 90). Red keeps about 127 of
    // 255 and blue adds 128; the tolerance of 2 allows for rounding.
    const uint32_t over = At(40, 40);  // blue at 128 over red
    EXPECT_NEAR(int((over >> 16) & 0xFF), 255 - 128, 2);
    EXPECT_NEAR(int(over & 0xFF), 128, 2);
    EXPECT_EQ((over >> 8) & 0xFF, 0u);
    const uint32_t overBack = At(80, 80);  // blue over the root's colour
    // (80, 80) lies in the blue box but not in the red one. The root's blue part is 0x40 = 64, so
    // (255 * 128 + 64 * 127) / 255 gives 159.
    EXPECT_NEAR(int(overBack & 0xFF), (0xFF * 128 + 0x40 * 127) / 255, 2);
    // With alpha 0 the control adds nothing, so the red box and the root must be painted again
    // where it stood; a hole would show stale blended pixels.
    t->SetPaintAlpha(0);
    Pump();
    EXPECT_EQ(At(40, 40), Red);
    EXPECT_EQ(At(80, 80), Back);
}

TEST_F(KitTest, ClicksPassThroughAControlThatIsNotSolid) {
    MakeRoot();
    new TBox(Root, vcl::Bounds(10, 10, 60, 60), Red, &L, "below");
    auto* top = new TBox(Root, vcl::Bounds(20, 20, 60, 60), Green, &L, "top");
    Pump();
    // Both clicks hit the same root point (30, 30). The log gives positions local to the receiver:
    // (10, 10) for top, placed at 20, and (20, 20) for below, placed at 10.
    Click(30, 30);
    top->SetSolid(false);
    Click(30, 30);
    EXPECT_EQ(L, (Log{"top down 10,10", "below down 20,20"}));
    auto* w = new TPanelBox(Root, vcl::Bounds(100, 10, 50, 50), Blue, false, &L, "win");
    Pump();
    // The hit-test message carries screen coordinates, so the point (5, 5) inside w is converted
    // first.
    const platform::TIntPoint sp = platform::ClientToScreen(w->Handle(), {5, 5});
    EXPECT_EQ(platform::SendMessage(w->Handle(), platform::MsgNcHitTest, 0, platform::MakePointParam(sp.X, sp.Y)),
              platform::HtClient);
    // For a control with its own window the pass-through works by the hit-test answer:
    // HtTransparent sends the mouse on to the window beneath, here the root.
    w->SetSolid(false);
    EXPECT_EQ(platform::SendMessage(w->Handle(), platform::MsgNcHitTest, 0, platform::MakePointParam(sp.X, sp.Y)),
              platform::HtTransparent);
    L.clear();
    Click(105, 15);
    ASSERT_FALSE(L.empty());
    // Root point (105, 15) lies inside w, yet the root gets the press in its own coordinates. Just
    // the first entry is compared, since others may follow it.
    EXPECT_EQ(L[0], "root down 105,15");
}

TEST_F(KitTest, MovingATransparentWindowedControlLeavesNoCopy) {
    MakeRoot();
    auto* w = new TPanelBox(Root, vcl::Bounds(10, 10, 40, 40), Green, false);
    w->SetTransparent(true);
    Pump();
    EXPECT_EQ(At(20, 20), Green);
    w->SetBounds(100, 60, 40, 40);
    Pump();
    EXPECT_EQ(At(20, 20), Back);
    EXPECT_EQ(At(110, 70), Green);
    // The old place spans 100 to 140 and the new one 120 to 160. (110, 70) is in the old place
    // alone and must return to the background, while (150, 90) is in the new one alone.
    w->SetBounds(120, 60, 40, 40);  // overlapping its old place
    Pump();
    EXPECT_EQ(At(110, 70), Back);
    EXPECT_EQ(At(150, 90), Green);
}

TEST_F(KitTest, BoundsVisibilityAndZOrderChangesRepaintWhatChanged) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    auto* b = new TBox(Root, vcl::Bounds(30, 30, 40, 40), Green);
    Pump();
    // (45, 45) lies in both boxes and was green while b was on top, so it turns red if the new
    // order is painted.
    a->BringToFront();
    Pump();
    EXPECT_EQ(At(45, 45), Red);
    // Hiding a uncovers the root at (15, 15), where a stood alone, and b at (45, 45), where the
    // two overlap.
    a->SetVisible(false);
    Pump();
    EXPECT_EQ(At(15, 15), Back);
    EXPECT_EQ(At(45, 45), Green);
    b->SetBounds(120, 80, 20, 20);
    Pump();
    EXPECT_EQ(At(45, 45), Back);
    EXPECT_EQ(At(125, 85), Green);
}

TEST_F(KitTest, InvalidatingOneSmallControlPaintsLittleMoreThanItsOutside) {
    MakeRoot(800, 600);  // the design size at 4x
    std::vector<TBox*> boxes;
    // A grid of four columns and three rows with 190 between origins, so the 60 by 40 boxes never
    // touch. The largest colour is 11 * 0x151515 = 0xE7E7E7, which leaves the alpha byte alone.
    for (int i = 0; i < 12; ++i)
        boxes.push_back(new TBox(Root, vcl::Bounds(20 + (i % 4) * 190, 20 + (i / 4) * 190, 60, 40),
                                 0xFF000000u | uint32_t(i * 0x151515)));
    Pump();
    PaintStats() = {};
    boxes[5]->Invalidate();
    Pump();
    EXPECT_EQ(PaintStats().RootPaints, 1);
    // The limit is 1.2 * 60 * 40 = 2880 pixels, against 480000 for the whole root, so a full
    // repaint cannot pass.
    EXPECT_LE(double(PaintStats().RootPixels), 1.2 * 60 * 40);
    EXPECT_EQ(boxes[4]->Paints, 1);  // only at creation
}

TEST_F(KitTest, NothingChangedNothingPaints) {
    MakeRoot();
    new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    Pump();
    PaintStats() = {};
    // Both counters run on across tests, so their values are noted here, after the first paint,
    // and compared afterwards rather than expected to be zero.
    const int32_t temp = graphics::TempBitmapCount();
    const int64_t builds = PaintListBuildCount();
    for (int i = 0; i < 20; ++i) Pump();
    EXPECT_EQ(PaintStats().RootPaints, 0);
    EXPECT_EQ(PaintStats().BitmapsMade, 0);
    EXPECT_EQ(graphics::TempBitmapCount(), temp);
    EXPECT_EQ(PaintListBuildCount(), builds);
}

TEST_F(KitTest, PaintListIsRebuiltOncePerChangeBurstAndNotWhileSuspended) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    Pump();
    const int64_t builds = PaintListBuildCount();
    // The changes only mark the list stale; the paint in the next Pump rebuilds it. Five moves
    // before one Pump therefore cost one build.
    for (int i = 0; i < 5; ++i) a->SetBounds(10 + i, 10, 40, 40);
    Pump();
    EXPECT_EQ(PaintListBuildCount(), builds + 1);
    BeginPaintListChange(Root);
    a->SetBounds(60, 60, 40, 40);
    a->Invalidate();  // falls back to the rectangle
    EXPECT_TRUE(UpdatePending(Root));
    // The root may paint while its list is suspended, but the build count must stay where it was.
    Pump();
    EXPECT_EQ(PaintListBuildCount(), builds + 1);
    // Ending the suspension does not build anything by itself. The count rises at the next paint,
    // which must find the box at its new place for (70, 70) to be red.
    EndPaintListChange(Root);
    a->Invalidate();  // stale: the rectangle, rebuilt by the paint
    EXPECT_EQ(PaintListBuildCount(), builds + 1);
    Pump();
    EXPECT_EQ(PaintListBuildCount(), builds + 2);
    EXPECT_EQ(At(70, 70), Red);
    // Many controls added to a shown root: one rebuild for all of them.
    for (int i = 0; i < 50; ++i) new TBox(Root, vcl::Bounds(100 + i, 100, 10, 10), Green);
    Pump();
    EXPECT_EQ(PaintListBuildCount(), builds + 3);
}

TEST_F(KitTest, PaintRootToBitmapPlacesTheControlAtTheGivenPoint) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(50, 40, 20, 10), Red);
    Pump();
    graphics::TDIB dib(64, 32, 32);
    // The bitmap starts in a colour that no control uses, so a pixel left undrawn cannot pass for
    // the root's background.
    dib.FillRect({0, 0, 64, 32}, 0xFF111111);
    // The box's corner (50, 40) lands on (4, 2), so bitmap pixel (x, y) shows root point (x + 46,
    // y + 38). The box fills 4 to 23 by 2 to 11.
    PaintRootToBitmap(a, dib, 4, 2);
    EXPECT_EQ(dib.GetPixel(4, 2), Red);
    EXPECT_EQ(dib.GetPixel(23, 11), Red);
    EXPECT_EQ(dib.GetPixel(24, 11), Back);
    // Pixel (3, 1) is root point (49, 39), just outside the box: the surroundings are drawn too,
    // not the control alone.
    EXPECT_EQ(dib.GetPixel(3, 1), Back);
}

TEST(FadeLevel, EndsExactlyAtItsTwoLooks) {
    // k is the share of the remaining way that a tick leaves, so 0.0 arrives at once and 0.99 is
    // slow. The end values are compared exactly, and the tick limits stop a level that never
    // arrives.
    for (double k : {0.0, 0.3, 0.9, 0.99}) {
        float f = 0;
        bool done = false;
        int ticks = 0;
        while (!done && ticks < 100000) f = NextFadeLevel(f, k, k, done), ++ticks;
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(FadePaintAlpha(f), 100);
        // The sign carries the direction: positive levels rise to 1, negative ones return to 0.
        // Negating the level turns the fade round without a jump, because the alpha depends on the
        // magnitude alone.
        f = -f;
        // The flag is still true from the first loop; left so, the second loop would not run at
        // all.
        done = false;
        while (!done && ticks < 200000) f = NextFadeLevel(f, k, k, done), ++ticks;
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(FadePaintAlpha(f), 256);
    }
    bool done = false;
    // The two factors differ to show which is used. Rising from 0 takes the first, 0.5, and gives
    // 0.5; returning from -0.5 takes the second, 0.5, and gives -0.25.
    EXPECT_NEAR(NextFadeLevel(0, 0.5, 0.1, done), 0.5f, 1e-7);
    EXPECT_NEAR(NextFadeLevel(-0.5f, 0.1, 0.5, done), -0.25f, 1e-7);
    // Alpha falls by 156 over the whole fade, from 256 to 100, so half way it is 256 - 78 = 178 in
    // either direction.
    EXPECT_EQ(FadePaintAlpha(0.5f), 256 - 78);
    EXPECT_EQ(FadePaintAlpha(-0.5f), 256 - 78);
    EXPECT_EQ(FadePaintAlpha(0.125f), 236);  // 19.5: half to even, 20
    EXPECT_EQ(FadePaintAlpha(0.375f), 198);  // 58.5: 58
}

TEST_F(KitTest, FadeWithoutAnAnimationTimerTakesItsLookAtOnce) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    a->StartFade(true);
    // Read before any Pump: with no timer to step the fade, StartFade itself must set the final
    // alpha.
    EXPECT_EQ(a->PaintAlpha(), 100);
    Pump();
    const uint32_t p = At(20, 20);
    // Red is (255 * 100 + 32 * 155) / 255, about 119: the faded box over the root's 0x20.
    EXPECT_NEAR(int((p >> 16) & 0xFF), (255 * 100 + 0x20 * 155) / 255, 2);
    a->StartFade(false);
    EXPECT_EQ(a->PaintAlpha(), 256);
}

TEST_F(KitTest, QuickFontHeightScalesWithinOneToAThousand) {
    MakeRoot();
    struct TCase {
        float Height;
        int32_t M, D;
        float Expected;
    };
    // In turn: 12 * 2 = 24; 12 / 100 = 0.12, raised to 1; 600 * 2 = 1200, cut to 1000; and -10 * 3
    // / 2 = -15, whose size 15 is kept.
    for (TCase c : {TCase{12, 2, 1, 24}, TCase{12, 1, 100, 1}, TCase{600, 2, 1, 1000}, TCase{-10, 3, 2, 15}}) {
        auto* a = new TBox(Root, vcl::Bounds(0, 0, 10, 10), Red);
        a->SetParentFont(false);
        a->QuickFont().SetHeight(c.Height);
        a->ChangeScale(c.M, c.D);
        EXPECT_EQ(a->QuickFont().Height(), c.Expected) << c.Height << " x " << c.M << "/" << c.D;
        delete a;
    }
}

TEST_F(KitTest, QuickFontFollowsTheParentUntilItIsChanged) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(0, 0, 10, 10), Red);
    // Called for its effect alone: asking for the font must not cut the link to the parent, which
    // the next checks prove.
    a->QuickFont();
    Root->QuickFont().SetHeight(20);
    EXPECT_EQ(a->QuickFont().Height(), 20);
    EXPECT_TRUE(a->ParentFont());
    // Setting a height on the control's own font clears ParentFont, so the root's later change to
    // 30 no longer reaches it.
    a->QuickFont().SetHeight(9);
    EXPECT_FALSE(a->ParentFont());
    Root->QuickFont().SetHeight(30);
    EXPECT_EQ(a->QuickFont().Height(), 9);
}

TEST_F(KitTest, HotMarginsWidenTheClientRectAndScale) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 20), Red);
    a->SetMargins({2, 3, 4, 5});
    a->SetHotMargins(true);
    a->UpdateClientRect();
    // The margins extend the 40 by 20 box outwards: left -2, top -3, right 40 + 4 = 44, bottom 20
    // + 5 = 25.
    EXPECT_EQ(a->ClientRect(), (TRect{-2, -3, 44, 25}));
    a->ChangeScale(2, 1);
    // Doubling gives margins 4, 6, 8, 10 and a size of 80 by 40, hence right 88 and bottom 50.
    // ChangeScale refreshes the rectangle without a call to UpdateClientRect.
    EXPECT_EQ(a->ClientRect(), (TRect{-4, -6, 88, 50}));
}

// A right press records the context control; only it gets the menu request, others are swallowed.
TEST_F(KitTest, ContextMenuIsServedOnlyForTheControlPressed) {
    MakeRoot();
    int popups = 0;
    struct THandler {
        int* Count;
        void Popup(vcl::TObject*, TPoint, bool& Handled) { ++*Count, Handled = true; }
    } h{&popups};
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), Red);
    auto* b = new TBox(Root, vcl::Bounds(60, 10, 40, 40), Green);
    a->OnContextPopup = vcl::TContextPopupEvent::Of<&THandler::Popup>(&h);
    b->OnContextPopup = vcl::TContextPopupEvent::Of<&THandler::Popup>(&h);
    Pump();
    Click(20, 20, TMouseButton::Right);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(KitContextControl(), a);
    // A request for b that no right press on b preceded.
    const platform::TIntPoint sp = platform::ClientToScreen(Root->Handle(), {70, 20});
    // The point is inside b, but a is still the recorded control. The result 1 with an unchanged
    // count shows the request was consumed without running b's handler.
    EXPECT_EQ(b->Perform(platform::MsgContextMenu, Root->Handle(), platform::MakePointParam(sp.X, sp.Y)), 1);
    EXPECT_EQ(popups, 1);
}

TEST_F(KitTest, LosingTheCaptureMidDragEndsItWithAReleaseOffTheControl) {
    MakeRoot();
    auto* w = new TPanelBox(Root, vcl::Bounds(20, 20, 50, 50), Blue, false, &L, "win");
    Pump();
    // The root's corner is at screen (100, 100), so this is root point (30, 30) and (10, 10)
    // inside w.
    platform::headless::InjectMouseMove(130, 130);
    platform::headless::InjectMouseButton(TMouseButton::Left, true);
    Pump();
    ASSERT_EQ(platform::GetCapture(), w->Handle());
    // Handing the capture to another window takes it from w in mid-drag. The release is logged
    // during this call, with no Pump, and (-1, -1) lies outside the control so that it cannot
    // count as a click.
    platform::SetCapture(Root->Handle());
    EXPECT_EQ(L, (Log{"win down 10,10", "win up -1,-1"}));
    platform::headless::InjectMouseButton(TMouseButton::Left, false);
    Pump();
    // The kit's own captured control keeps its drag.
    L.clear();
    // Drops the root's capture left from the first part, so that the second starts with
    // CaptureMouse alone.
    platform::ReleaseCapture();
    CaptureMouse(w);
    platform::headless::InjectMouseButton(TMouseButton::Left, true);
    Pump();
    platform::SetCapture(Root->Handle());
    EXPECT_EQ(std::count(L.begin(), L.end(), "win up -1,-1"), 0);
    // The kit's record of w outlives the loss of the window capture, so it has to be ended here
    // explicitly.
    ReleaseMouse(w);
    EXPECT_EQ(KitCaptureControl(), nullptr);
    platform::headless::InjectMouseButton(TMouseButton::Left, false);
    Pump();
}

TEST_F(KitTest, DroppedFilesReachTheHandlerWhileItIsAssigned) {
    MakeRoot();
    struct TDrop {
        std::vector<std::string> Names;
        TPoint Point;
        void Dropped(vcl::TObject*, vcl::TStringList& Files, TPoint P) {
            for (int32_t i = 0; i < Files.Count(); ++i) Names.push_back(Files[i]);
            Point = P;
        }
    } d;
    Root->SetOnDropFiles(TOnDropFilesEvent::Of<&TDrop::Dropped>(&d));
    EXPECT_TRUE(InjectDropFiles(130, 140, {"/tmp/a.wav", "/tmp/b c.wav"}));
    Pump();
    EXPECT_EQ(d.Names, (std::vector<std::string>{"/tmp/a.wav", "/tmp/b c.wav"}));
    // The handler gets client coordinates: screen (130, 140) less the root's corner (100, 100).
    EXPECT_EQ(d.Point, (TPoint{30, 40}));
    // No drop may stay alive once the handler has returned, or each one would leak.
    EXPECT_EQ(platform::LiveDropCount(), 0);
    // An empty event also withdraws the window as a drop target, so the next injection is refused.
    Root->SetOnDropFiles({});
    EXPECT_FALSE(InjectDropFiles(130, 140, {"/tmp/c.wav"}));
}

TEST_F(KitTest, RootOfAddsTheOffsetsOfThePassedControls) {
    MakeRoot();
    auto* w = new TPanelBox(Root, vcl::Bounds(30, 20, 80, 80), Blue, false);
    auto* a = new TBox(w, vcl::Bounds(5, 6, 10, 10), Red);
    TPoint off{1, 1};
    EXPECT_EQ(RootOf(a, off), Root);
    // The offset is added to what the caller passes in: 1 + 5 + 30 = 36 and 1 + 6 + 20 = 27. The
    // root's own position is not included.
    EXPECT_EQ(off, (TPoint{36, 27}));
    vcl::TForm lone;
    TPoint none{3, 4};
    // A control with no paint root above it is its own answer, and the offset stays as it was.
    EXPECT_EQ(RootOf(&lone, none), &lone);
    EXPECT_EQ(none, (TPoint{3, 4}));
}

}  // namespace
}  // namespace controls::test

namespace controls::test {
namespace {

TEST_F(KitTest, CursorChangesAtOnceOnlyForTheControlUnderThePointer) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    auto* b = new TBox(Root, vcl::Bounds(80, 10, 40, 40), 0xFF00FF00);
    Pump();
    platform::headless::InjectMouseMove(120, 120);  // over a
    Pump();
    // The pointer is at root point (20, 20), over a, so b's new cursor must not show.
    b->SetCursor(vcl::crHandPoint);
    EXPECT_NE(platform::GetCursor(), vcl::Screen->Cursors(vcl::crHandPoint));
    a->SetCursor(vcl::crHandPoint);
    // There is no mouse move or Pump in between: SetCursor itself has to update the pointer.
    EXPECT_EQ(platform::GetCursor(), vcl::Screen->Cursors(vcl::crHandPoint));
}

}  // namespace
}  // namespace controls::test

namespace controls::test {
namespace {

// The kit draws no hint windows: a part hint goes to the application as it stands, caret markup
// and all, and the control's own hint text is back in force afterwards.
TEST_F(KitTest, APartHintReachesTheApplicationUnchanged) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000);
    a->SetHint("Scale|^b^aFrequency scale");
    struct TListener {
        std::vector<std::string> Hints;
        void Hinted(vcl::TObject*) { Hints.push_back(vcl::Application->Hint()); }
    } l;
    vcl::Application->OnHint = vcl::TNotifyEvent::Of<&TListener::Hinted>(&l);
    vcl::Application->DirectHint(a, "|^b^aCell 3");
    EXPECT_EQ(l.Hints, (std::vector<std::string>{"|^b^aCell 3"}));
    EXPECT_EQ(vcl::Application->HintControl(), a);
    // The control's hint has a short and a long part split by the bar; the direct hint must not
    // have overwritten either.
    EXPECT_EQ(vcl::GetLongHint(a->Hint()), "^b^aFrequency scale");
    // Application outlives this test while the listener is a local, so the handler must be removed
    // before it goes.
    vcl::Application->OnHint = {};
}

}  // namespace
}  // namespace controls::test

namespace controls::test {
namespace {

TEST_F(KitTest, ATranslucentWindowedDescendantBlendsWithItsChildren) {
    MakeRoot();
    auto* w = new TPanelBox(Root, vcl::Bounds(20, 20, 80, 80), 0xFF0000FF, false);
    new TBox(w, vcl::Bounds(10, 10, 20, 20), 0xFFFF0000);
    w->SetPaintAlpha(128);
    Pump();
    // (70, 70) shows the panel alone; (35, 35) lies in the child, which spans 30 to 50 in the
    // root. The expected red, 143, means panel and child blend as one picture: a child painted
    // opaque would give 255.
    const uint32_t panel = At(70, 70), child = At(35, 35);
    EXPECT_NEAR(int(panel & 0xFF), (0xFF * 128 + 0x40 * 127) / 255, 2);          // blue over the root
    EXPECT_NEAR(int((child >> 16) & 0xFF), (0xFF * 128 + 0x20 * 127) / 255, 2);  // its red child too
    EXPECT_EQ(At(5, 5), 0xFF203040u);
}

}  // namespace
}  // namespace controls::test
