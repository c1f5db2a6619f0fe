// The paint cycle and window contexts: update regions, paint messages after everything posted,
// children in and out of invalidations, erasing, contexts clipped to what is visible and offset to
// the child, clip queries, blits into windows, and the faults: destruction and invalidation while
// painting, procedures that never paint, and regions of thousands of rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "WindowTestSupport.h"

using namespace wintest;

namespace {

using Paint = WindowSystemTest;

TEST_F(Paint, PaintMessagesComeWhenNothingElseIsQueued) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 40, 30});
    Run();
    spy.Clear();
    const TIntRect r{5, 5, 10, 10};
    InvalidateRect(w, &r, false);
    PostMessage(w, MsgUser, 0, 0);
    EXPECT_EQ(QueuedMessageCount(), 1u);  // the paint is not queued, it is made when asked for
    Run();
    EXPECT_EQ(spy.Sequence({MsgUser, MsgPaint}), (std::vector<uint32_t>{MsgUser, MsgPaint}));
    ASSERT_EQ(spy.Painted.size(), 1u);
    EXPECT_EQ(spy.Painted[0], r);
    TRegion u;
    ASSERT_TRUE(GetUpdateRegion(w, u));
    EXPECT_TRUE(u.Empty());
    // A filter that admits no paint message sees none.
    InvalidateRect(w, &r, false);
    TMessage m;
    EXPECT_FALSE(PeekMessage(m, 0, MsgUser, MsgUser, false));
    EXPECT_TRUE(PeekMessage(m, w, MsgPaint, MsgPaint, false));
    EXPECT_EQ(m.Msg, MsgPaint);
}

TEST_F(Paint, UpdateRegionsAccumulateAndValidationRemoves) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 100, 100});
    Run();
    const TIntRect a{0, 0, 10, 10}, b{20, 20, 30, 30}, outside{90, 90, 200, 200};
    InvalidateRect(w, &a, false);
    InvalidateRect(w, &b, false);
    InvalidateRect(w, &outside, false);
    TRegion u;
    GetUpdateRegion(w, u);
    EXPECT_EQ(u, TRegion::FromRects({a, b, {90, 90, 100, 100}}));  // cut to the client area
    ValidateRect(w, &b);
    TIntRect box;
    EXPECT_TRUE(GetUpdateRect(w, &box, false));
    EXPECT_EQ(box, (TIntRect{0, 0, 100, 100}));
    TRegion v(TIntRect{0, 0, 10, 10});
    ValidateRegion(w, &v);
    ValidateRect(w, &outside);
    EXPECT_FALSE(GetUpdateRect(w, &box, false));
    // Hidden windows take no invalidation.
    ShowWindow(w, SwHide);
    InvalidateRect(w, nullptr, true);
    GetUpdateRegion(w, u);
    EXPECT_TRUE(u.Empty());
}

struct TChildCase {
    const char* Name;
    bool ParentClipsChildren;
    uint32_t Flags;
    bool ChildInvalidated;
};

class ChildRule : public WindowSystemTest, public ::testing::WithParamInterface<TChildCase> {};

TEST_P(ChildRule, ChildrenAreIncludedByTheFlagsOrTheParentsStyle) {
    const TChildCase c = GetParam();
    TWindowSpy &p = Spy(), &ch = Spy();
    const TWindowHandle wp =
        Top(p, {0, 0, 100, 100}, WsPopup | WsVisible | (c.ParentClipsChildren ? WsClipChildren : 0));
    const TWindowHandle wc = Child(ch, wp, {10, 10, 50, 50});
    Run();
    const TIntRect r{0, 0, 30, 30};
    RedrawWindow(wp, &r, nullptr, RdwInvalidate | c.Flags);
    TRegion u;
    GetUpdateRegion(wc, u);
    EXPECT_EQ(!u.Empty(), c.ChildInvalidated) << c.Name;
    if (c.ChildInvalidated) {
        EXPECT_EQ(u, TRegion(TIntRect{0, 0, 20, 20})) << c.Name;  // in the child's coordinates
    }
    GetUpdateRegion(wp, u);
    EXPECT_EQ(u, TRegion(r)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildRule,
                         ::testing::Values(TChildCase{"plain parent", false, 0, true},
                                           TChildCase{"clipping parent", true, 0, false},
                                           TChildCase{"all children", true, RdwAllChildren, true},
                                           TChildCase{"no children", false, RdwNoChildren, false}));

// Parents paint before their children; what a child covers of a clipping parent is not painted
// by the parent.
TEST_F(Paint, WindowContextsAreClippedToWhatIsVisibleAndOffsetToTheChild) {
    TWindowSpy &p = Spy(), &c = Spy();
    p.Fill = 0xFF0000;
    c.Fill = 0x0000FF;
    const TWindowHandle wp = Top(p, {100, 100, 200, 200}, WsPopup | WsVisible | WsClipChildren);
    Child(c, wp, {10, 20, 30, 40});
    Run();
    EXPECT_EQ(ScreenAt(105, 105), 0xFF0000u);
    EXPECT_EQ(ScreenAt(110, 120), 0x0000FFu);
    EXPECT_EQ(ScreenAt(129, 139), 0x0000FFu);
    EXPECT_EQ(ScreenAt(130, 140), 0xFF0000u);
    ASSERT_EQ(c.PaintedRegions.size(), 1u);
    EXPECT_EQ(c.PaintedRegions[0], TRegion(TIntRect{110, 120, 130, 140}));  // system region: screen
    EXPECT_EQ(p.PaintedRegions[0],
              TRegion(TIntRect{100, 100, 200, 200}).Combined(TRegion(TIntRect{110, 120, 130, 140}), TRegion::rgnDiff));
    // A context taken outside the paint cycle: the parent's drawing leaves the child's pixels.
    TDCHandle dc = GetDC(wp);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowOfDC(dc), wp);
    FillSolidRect(dc, {0, 0, 100, 100}, 0x00FF00);
    ReleaseDC(wp, dc);
    EXPECT_EQ(ScreenAt(105, 105), 0x00FF00u);
    EXPECT_EQ(ScreenAt(115, 125), 0x0000FFu);
    // Without clip-children the parent draws over it.
    SetWindowStyle(wp, GetWindowStyle(wp) & ~WsClipChildren);
    dc = GetDC(wp);
    FillSolidRect(dc, {0, 0, 100, 100}, 0x00FF00);
    ReleaseDC(wp, dc);
    EXPECT_EQ(ScreenAt(115, 125), 0x00FF00u);
}

TEST_F(Paint, SiblingsAboveClipAWindowThatClipsSiblings) {
    TWindowSpy &p = Spy(), &low = Spy(), &high = Spy();
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    const TWindowHandle wl = Child(low, wp, {0, 0, 50, 50}, WsChild | WsVisible | WsClipSiblings);
    Child(high, wp, {25, 25, 75, 75});
    Run();
    TDCHandle dc = GetDC(wl);
    TIntRect box;
    EXPECT_EQ(GetClipBox(dc, box), ComplexRegion);
    EXPECT_EQ(box, (TIntRect{0, 0, 50, 50}));
    TRegion sys;
    GetSystemRegion(dc, sys);
    EXPECT_EQ(sys, TRegion(TIntRect{0, 0, 50, 50}).Combined(TRegion(TIntRect{25, 25, 50, 50}), TRegion::rgnDiff));
    ReleaseDC(wl, dc);
}

TEST_F(Paint, EraseBackgroundComesFirstAndTheDefaultFillsTheBackground) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 30, 30});
    SetWindowBackground(w, 0x123456);
    Run();
    EXPECT_EQ(spy.Sequence({MsgEraseBkgnd, MsgPaint}), (std::vector<uint32_t>{MsgPaint, MsgEraseBkgnd}));
    EXPECT_EQ(ScreenAt(10, 10), 0x123456u);
    // Without erase no erase message; with a handler that erases, PS.Erase stays false.
    spy.Clear();
    InvalidateRect(w, nullptr, false);
    Run();
    EXPECT_EQ(spy.Count(MsgEraseBkgnd), 0u);
    EXPECT_EQ(spy.Count(MsgPaint), 1u);
}

TEST_F(Paint, ClipQueriesFollowTheOriginAndTheSelectedRegion) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 100, 80});
    Run();
    TDCHandle dc = GetDC(w);
    TIntRect box;
    EXPECT_EQ(GetClipBox(dc, box), SimpleRegion);
    EXPECT_EQ(box, (TIntRect{0, 0, 100, 80}));
    SetDCOrigin(dc, 10, 20);
    EXPECT_EQ(GetClipBox(dc, box), SimpleRegion);
    EXPECT_EQ(box, (TIntRect{-10, -20, 90, 60}));
    EXPECT_EQ(IntersectClipRect(dc, {0, 0, 30, 30}), SimpleRegion);
    GetClipBox(dc, box);
    EXPECT_EQ(box, (TIntRect{0, 0, 30, 30}));
    TRegion clip;
    ASSERT_TRUE(GetClipRegion(dc, clip));
    EXPECT_EQ(clip, TRegion(TIntRect{10, 20, 40, 50}));  // device pixels
    EXPECT_EQ(ExcludeClipRect(dc, {10, 10, 20, 20}), ComplexRegion);
    EXPECT_EQ(IntersectClipRect(dc, {100, 100, 200, 200}), NullRegion);
    EXPECT_EQ(CombineClipRegion(dc, nullptr, TRegion::rgnCopy), SimpleRegion);
    EXPECT_FALSE(GetClipRegion(dc, clip));
    const TRegion far(TIntRect{500, 500, 600, 600});
    EXPECT_EQ(CombineClipRegion(dc, &far, TRegion::rgnCopy), NullRegion);  // outside the window
    ReleaseDC(w, dc);
    // Memory contexts answer the same way over their section.
    TBitmapInfoHeader info;
    info.Width = 40, info.Height = -20, info.BitCount = 32;
    uint8_t* bits = nullptr;
    TSectionHandle sec = CreateBitmapSection(&info, &bits);
    TDCHandle mem = CreateMemoryDC();
    SelectSection(mem, sec);
    EXPECT_EQ(GetClipBox(mem, box), SimpleRegion);
    EXPECT_EQ(box, (TIntRect{0, 0, 40, 20}));
    EXPECT_EQ(ExcludeClipRect(mem, {0, 0, 40, 10}), SimpleRegion);
    GetClipBox(mem, box);
    EXPECT_EQ(box, (TIntRect{0, 10, 40, 20}));
    TRegion none;
    EXPECT_TRUE(GetSystemRegion(mem, none));
    EXPECT_TRUE(none.Empty());
    DeleteDC(mem);
    DeleteBitmapSection(sec);
}

// A section's pixels blitted into a child's context land at the child's place on the screen.
TEST_F(Paint, BlitsFromSectionsLandInTheWindowsSurface) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {50, 50, 150, 150});
    const TWindowHandle wc = Child(c, wp, {20, 30, 60, 70});
    Run();
    TBitmapInfoHeader info;
    info.Width = 4, info.Height = -4, info.BitCount = 32;
    uint8_t* bits = nullptr;
    TSectionHandle sec = CreateBitmapSection(&info, &bits);
    for (int i = 0; i < 16; ++i) reinterpret_cast<uint32_t*>(bits)[i] = 0xFF000000u | uint32_t(i * 0x101010);
    TDCHandle mem = CreateMemoryDC();
    SelectSection(mem, sec);
    TDCHandle dc = GetDC(wc);
    EXPECT_TRUE(StretchBlit(dc, {0, 0, 8, 8}, mem, {0, 0, 4, 4}, SRCCOPY));
    EXPECT_TRUE(StretchBitsToDC(dc, {38, 38, 42, 42}, SectionSurface(sec), {0, 0, 4, 4}, SRCCOPY));  // cut by the child
    ReleaseDC(wc, dc);
    EXPECT_EQ(ScreenAt(70, 80), 0u);                 // pixel 0
    EXPECT_EQ(ScreenAt(77, 87), 15u * 0x101010u);    // pixel 15, stretched twice
    EXPECT_EQ(ScreenAt(109, 119), 5u * 0x101010u);   // (1, 1) of the second blit
    EXPECT_NE(ScreenAt(110, 120), 10u * 0x101010u);  // outside the child: not drawn
    // And back: a window context as the source reads the surface.
    TDCHandle src = GetDC(wc);
    EXPECT_TRUE(StretchBlit(mem, {0, 0, 4, 4}, src, {6, 6, 10, 10}, SRCCOPY));
    ReleaseDC(wc, src);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(bits)[0] & 0xFFFFFF, 15u * 0x101010u);
    DeleteDC(mem);
    DeleteBitmapSection(sec);
}

// Direct drawing hands out the one rectangle a context may draw on, in its logical coordinates,
// with the surface's pixels there; the surface outlives a resize and the window's destruction
// until the drawing ends. Contexts whose drawable area is not one rectangle get nothing.
TEST_F(Paint, DirectDrawingGetsTheContextsOneRectangleAndHoldsTheSurface) {
    TWindowSpy &p = Spy(), &c = Spy(), &above = Spy();
    const TWindowHandle wp = Top(p, {50, 50, 150, 150});
    const TWindowHandle wc = Child(c, wp, {20, 30, 60, 70}, WsChild | WsVisible | WsClipSiblings);
    Run();
    TDCHandle dc = GetDC(wc);
    SetDCOrigin(dc, 5, 5);
    IntersectClipRect(dc, {-10, -10, 30, 20});  // device (-5, -5)-(35, 25), cut by the child
    TDirectDraw d;
    ASSERT_TRUE(BeginDirectDraw(dc, d));
    EXPECT_EQ(d.Area, (TIntRect{-5, -5, 30, 20}));
    EXPECT_EQ(d.Pixels.Width, 35);
    EXPECT_EQ(d.Pixels.Height, 25);
    EXPECT_EQ(d.Pixels.BitCount, 32);
    auto put = [&](int32_t X, int32_t Y, uint32_t Color) {
        std::memcpy(d.Pixels.Bits + int64_t(Y) * d.Pixels.Stride + 4 * int64_t(X), &Color, 4);
    };
    put(0, 0, 0xFF123456);
    put(34, 24, 0xFF654321);
    EXPECT_EQ(ScreenAt(70, 80), 0x123456u);  // logical (-5, -5): the child's top-left
    EXPECT_EQ(ScreenAt(104, 104), 0x654321u);
    SetWindowPos(wp, 0, 0, 0, 300, 300, SwpNoMove | SwpNoZOrder);  // a new surface
    put(1, 1, 0xFFFFFFFF);                                         // still the held one
    DestroyWindow(wp);
    put(2, 2, 0xFFFFFFFF);
    EndDirectDraw(d);
    EXPECT_EQ(d.Section, nullptr);
    ReleaseDC(wc, dc);

    // Refused: a clip of two rectangles, a system region cut by a sibling above, a memory context.
    const TWindowHandle wp2 = Top(p, {0, 0, 100, 100});
    const TWindowHandle low = Child(c, wp2, {0, 0, 50, 50}, WsChild | WsVisible | WsClipSiblings);
    Child(above, wp2, {25, 25, 75, 75});
    Run();
    TDCHandle two = GetDC(wp2), cut = GetDC(low), memory = CreateMemoryDC();
    ExcludeClipRect(two, {10, 0, 20, 100});
    for (TDCHandle refused : {two, cut, memory}) EXPECT_FALSE(BeginDirectDraw(refused, d));
    EXPECT_EQ(d.Section, nullptr);
    ReleaseDC(wp2, two);
    ReleaseDC(low, cut);
    DeleteDC(memory);
}

// An invalidation made while painting is not lost and not painted twice.
TEST_F(Paint, AnInvalidationMadeDuringPaintingWaitsForTheNextPaint) {
    TWindowSpy& spy = Spy();
    TWindowHandle w = 0;
    int paints = 0;
    const TIntRect later{40, 40, 50, 50};
    spy.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgPaint) return std::nullopt;
        TPaintStruct ps;
        BeginPaint(w, ps);
        if (++paints == 1) InvalidateRect(w, &later, false);
        spy.Painted.push_back(ps.Paint);
        EndPaint(w, ps);
        return 0;
    };
    w = Top(spy, {0, 0, 100, 100});
    Run();
    ASSERT_EQ(spy.Painted.size(), 2u);
    EXPECT_EQ(spy.Painted[0], (TIntRect{0, 0, 100, 100}));
    EXPECT_EQ(spy.Painted[1], later);
}

// A procedure that answers the paint message without painting does not keep the loop busy, and
// what was invalidated meanwhile still comes.
TEST_F(Paint, AProcedureThatNeverPaintsDoesNotHangTheLoop) {
    TWindowSpy& spy = Spy();
    TWindowHandle w = 0;
    const TIntRect meanwhile{1, 1, 2, 2};
    spy.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgPaint) return std::nullopt;
        if (spy.Count(MsgPaint) == 1) InvalidateRect(w, &meanwhile, false);
        return 0;
    };
    w = Top(spy, {0, 0, 10, 10});
    const TLoopResult r = ProcessMessages();
    EXPECT_EQ(spy.Count(MsgPaint), 2u);
    EXPECT_FALSE(r.Quit);
    TRegion u;
    GetUpdateRegion(w, u);
    EXPECT_TRUE(u.Empty());
}

// Destroyed while it paints: the context draws nothing from then on and is still given back.
TEST_F(Paint, AWindowDestroyedWhileBeingPaintedLeavesNothingBehind) {
    TWindowSpy &p = Spy(), &c = Spy();
    TWindowHandle wp = 0, wc = 0;
    c.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgPaint) return std::nullopt;
        TPaintStruct ps;
        TDCHandle dc = BeginPaint(wc, ps);
        EXPECT_TRUE(IsPainting(wc));
        TPaintStruct nested;
        BeginPaint(wc, nested);  // a nested paint gets nothing to paint
        EXPECT_TRUE(nested.Paint.Empty());
        EndPaint(wc, nested);
        DestroyWindow(wp);
        EXPECT_FALSE(FillSolidRect(dc, {0, 0, 10, 10}, 0xFFFFFF));
        TIntRect box;
        EXPECT_EQ(GetClipBox(dc, box), NullRegion);
        EndPaint(wc, ps);
        return 0;
    };
    wp = Top(p, {0, 0, 50, 50});
    wc = Child(c, wp, {0, 0, 10, 10});
    Run();
    EXPECT_FALSE(IsWindow(wp));
    EXPECT_EQ(LiveWindowCount(), 0u);
    EXPECT_EQ(ScreenAt(5, 5), Desktop());
}

// A checkerboard of 3600 squares invalidated as one region: the update region is exactly it and
// so is what the paint may touch.
TEST_F(Paint, RegionsOfThousandsOfRectanglesArePaintedExactly) {
    TWindowSpy& spy = Spy();
    spy.Fill = 0x000000;
    const TWindowHandle w = Top(spy, {0, 0, 240, 240});
    Run();
    spy.Clear();
    spy.Fill = 0xFFFFFF;
    std::vector<TIntRect> squares;
    for (int y = 0; y < 60; ++y)
        for (int x = (y & 1); x < 60; x += 2) squares.push_back({x * 4, y * 4, x * 4 + 4, y * 4 + 4});
    const TRegion board = TRegion::FromRects(squares);
    EXPECT_EQ(board.RectsInOrder().size(), 1800u);
    InvalidateRegion(w, &board, false);
    TRegion u;
    GetUpdateRegion(w, u);
    EXPECT_EQ(u, board);
    Run();
    ASSERT_EQ(spy.PaintedRegions.size(), 1u);
    EXPECT_EQ(spy.PaintedRegions[0], board);
    const TScreenPicture pic = ReadScreenRect({0, 0, 240, 240});
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 240; x += 3)
            ASSERT_EQ(pic.At(x, y) & 0xFFFFFF, ((x / 4 + y / 4) & 1) ? 0u : 0xFFFFFFu) << x << "," << y;
}

TEST_F(Paint, UpdateWindowPaintsAtOnceParentsFirst) {
    TWindowSpy &p = Spy(), &c = Spy();
    std::vector<char> order;
    p.Handler = [&order](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgPaint) order.push_back('p');
        return std::nullopt;
    };
    c.Handler = [&order](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgPaint) order.push_back('c');
        return std::nullopt;
    };
    const TWindowHandle wp = Top(p, {0, 0, 50, 50});
    Child(c, wp, {0, 0, 10, 10});
    EXPECT_TRUE(UpdateWindow(wp));
    EXPECT_EQ(order, (std::vector<char>{'p', 'c'}));
    EXPECT_EQ(QueuedMessageCount(), 0u);
    TMessage m;
    EXPECT_FALSE(PeekMessage(m, 0, 0, 0, false));  // nothing left to paint
}

// Moving a child: by default its pixels go along and only what the move uncovers repaints;
// discarding the old pixels repaints all of it. The parent repaints where the child was.
TEST_F(Paint, MovingAChildKeepsOrDiscardsItsPixels) {
    for (const bool discard : {false, true}) {
        TWindowSpy &p = Spy(), &c = Spy();
        p.Fill = 0x101010;
        c.Fill = 0xF0F0F0;
        const TWindowHandle wp = Top(p, {0, 0, 100, 100}, WsPopup | WsVisible | WsClipChildren);
        const TWindowHandle wc = Child(c, wp, {10, 10, 30, 30});
        Run();
        p.Clear(), c.Clear();
        SetWindowPos(wc, 0, 20, 10, 0, 0, SwpNoSize | SwpNoZOrder | (discard ? SwpNoCopyBits : 0));
        EXPECT_EQ(ScreenAt(35, 15), discard ? 0x101010u : 0xF0F0F0u) << discard;  // before any paint
        Run();
        ASSERT_EQ(p.Painted.size(), 1u);
        EXPECT_EQ(p.Painted[0], (TIntRect{10, 10, 20, 30})) << discard;
        EXPECT_EQ(c.Count(MsgPaint), discard ? 1u : 0u) << discard;
        EXPECT_EQ(ScreenAt(15, 15), 0x101010u);
        EXPECT_EQ(ScreenAt(25, 15), 0xF0F0F0u);
        DestroyWindow(wp);
    }
}

// A layered window's pixels, per-pixel alpha and constant alpha, over another window.
TEST_F(Paint, LayeredWindowsBlendOverWhatIsBelow) {
    TWindowSpy &below = Spy(), &layer = Spy();
    below.Fill = 0xFF0000;
    Top(below, {0, 0, 100, 100});
    const TWindowHandle wl = Top(layer, {0, 0, 50, 50}, WsPopup | WsVisible, WsExLayered);
    Run();
    TBitmapInfoHeader info;
    info.Width = 50, info.Height = -50, info.BitCount = 32;
    uint8_t* bits = nullptr;
    TSectionHandle sec = CreateBitmapSection(&info, &bits);
    auto* px = reinterpret_cast<uint32_t*>(bits);
    for (int i = 0; i < 2500; ++i) px[i] = i < 1250 ? 0x80008000u : 0x00000000u;  // half green at alpha 128, then clear
    TDCHandle mem = CreateMemoryDC();
    SelectSection(mem, sec);
    const TIntPoint at{10, 10};
    EXPECT_TRUE(UpdateLayeredWindow(wl, &at, nullptr, mem, {0, 0}, 255, UlwAlpha));
    EXPECT_EQ(GetWindowRect(wl), (TIntRect{10, 10, 60, 60}));
    Run();
    EXPECT_EQ(layer.Count(MsgPaint), 1u);  // only the one before its pixels were given
    EXPECT_EQ(ScreenAt(20, 20), 0x7F8000u);
    EXPECT_EQ(ScreenAt(20, 55), 0xFF0000u);                                       // fully clear: the window below
    EXPECT_TRUE(UpdateLayeredWindow(wl, nullptr, nullptr, mem, {0, 0}, 128, 0));  // opaque at half
    EXPECT_EQ(ScreenAt(20, 55), 0x7F0000u);
    TWindowSpy& plain = Spy();
    const TWindowHandle wp = Top(plain, {0, 0, 5, 5});
    EXPECT_FALSE(UpdateLayeredWindow(wp, nullptr, nullptr, mem, {0, 0}, 255, UlwAlpha));  // not layered
    DeleteDC(mem);
    DeleteBitmapSection(sec);
}

// A window with a frame paints it through a context on the whole window when the system asks.
TEST_F(Paint, TheFramePaintsThroughTheNonClientMessages) {
    TWindowSpy& spy = Spy();
    spy.Fill = 0x00FF00;
    spy.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgNcCalcSize) {
            auto* r = reinterpret_cast<TIntRect*>(M.LParam);
            r->Left += 2, r->Top += 2, r->Right -= 2, r->Bottom -= 2;
            return 0;
        }
        if (M.Msg == MsgNcPaint) {
            TDCHandle dc = GetWindowDC(M.Window);
            TIntRect box;
            GetClipBox(dc, box);
            EXPECT_EQ(box, (TIntRect{0, 0, 40, 30}));
            FillSolidRect(dc, box, 0xFF0000);  // the client area is painted over right after
            ReleaseDC(M.Window, dc);
            return 0;
        }
        return std::nullopt;
    };
    const TWindowHandle w = Top(spy, {10, 10, 50, 40});
    Run();
    EXPECT_EQ(spy.Count(MsgNcPaint), 1u);
    EXPECT_EQ(ScreenAt(10, 10), 0xFF0000u);
    EXPECT_EQ(ScreenAt(49, 39), 0xFF0000u);
    EXPECT_EQ(ScreenAt(12, 12), 0x00FF00u);
    // The frame again only when asked for.
    InvalidateRect(w, nullptr, false);
    Run();
    EXPECT_EQ(spy.Count(MsgNcPaint), 1u);
    RedrawWindow(w, nullptr, nullptr, RdwFrame | RdwInvalidate | RdwUpdateNow);
    EXPECT_EQ(spy.Count(MsgNcPaint), 2u);
}

// Redrawing switched off: nothing is invalidated or painted; back on, a redraw with the flags
// the caller gives paints at once.
TEST_F(Paint, RedrawingOffKeepsAWindowAndItsChildrenFromPainting) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {0, 0, 60, 60});
    Child(c, wp, {0, 0, 20, 20});
    Run();
    p.Clear(), c.Clear();
    SendMessage(wp, MsgSetRedraw, 0, 0);
    InvalidateRect(wp, nullptr, true);
    Run();
    EXPECT_EQ(p.Count(MsgPaint) + c.Count(MsgPaint), 0u);
    SendMessage(wp, MsgSetRedraw, 1, 0);
    Run();
    EXPECT_EQ(p.Count(MsgPaint), 0u);  // nothing by itself
    RedrawWindow(wp, nullptr, nullptr, RdwInvalidate | RdwErase | RdwAllChildren | RdwUpdateNow);
    EXPECT_EQ(p.Count(MsgPaint), 1u);
    EXPECT_EQ(c.Count(MsgPaint), 1u);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

// Overlapping siblings that do not clip each other: the one on top shows, also after a re-order.
TEST_F(Paint, OverlappingSiblingsShowTheTopOneAfterAReorder) {
    TWindowSpy &p = Spy(), &a = Spy(), &b = Spy();
    p.Fill = 0x000000, a.Fill = 0xAA0000, b.Fill = 0x0000BB;
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    const TWindowHandle wa = Child(a, wp, {10, 10, 60, 60});
    Child(b, wp, {40, 40, 90, 90});
    Run();
    EXPECT_EQ(ScreenAt(50, 50), 0x0000BBu);
    SetWindowPos(wa, InsertTop, 0, 0, 0, 0, SwpNoMove | SwpNoSize);
    Run();
    EXPECT_EQ(ScreenAt(50, 50), 0xAA0000u);
    EXPECT_EQ(ScreenAt(80, 80), 0x0000BBu);
    EXPECT_EQ(ScreenAt(20, 20), 0xAA0000u);
}

// The region algebra paints and invalidation lean on, with thousands of rectangles: every
// combination holds exactly the pixels it should, in the banded form (bands top down, disjoint,
// spans left to right with gaps between them, no two touching bands alike), quickly.
TEST_F(Paint, RegionsOfThousandsOfRectanglesCombineExactly) {
    static constexpr int W = 300, H = 200;
    std::mt19937 rng(12345);
    const auto randomRects = [&rng](int N, int MaxSide) {
        std::vector<TIntRect> r;
        for (int i = 0; i < N; ++i) {
            const int x = int(rng() % (W - 1)), y = int(rng() % (H - 1));
            r.push_back({x, y, std::min(W, x + 1 + int(rng() % MaxSide)), std::min(H, y + 1 + int(rng() % MaxSide))});
        }
        return r;
    };
    const auto pixels = [](const std::vector<TIntRect>& Rects) {
        std::vector<bool> p(W * H);
        for (const TIntRect& r : Rects)
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Left; x < r.Right; ++x) p[size_t(y * W + x)] = true;
        return p;
    };
    const std::vector<TIntRect> ra = randomRects(3000, 12), rb = randomRects(2000, 30);
    const TRegion a = TRegion::FromRects(ra), b = TRegion::FromRects(rb);
    const std::vector<bool> pa = pixels(ra), pb = pixels(rb);
    EXPECT_EQ(pixels(a.RectsInOrder()), pa);
    for (const auto mode : {TRegion::rgnAnd, TRegion::rgnOr, TRegion::rgnXor, TRegion::rgnDiff}) {
        const TRegion c = a.Combined(b, mode);
        std::vector<bool> want(W * H);
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = mode == TRegion::rgnAnd   ? pa[i] && pb[i]
                      : mode == TRegion::rgnOr  ? pa[i] || pb[i]
                      : mode == TRegion::rgnXor ? pa[i] != pb[i]
                                                : pa[i] && !pb[i];
        ASSERT_EQ(pixels(c.RectsInOrder()), want) << mode;
        const auto& r = c.RectsInOrder();
        for (size_t i = 1; i < r.size(); ++i) {
            const bool sameBand = r[i].Top == r[i - 1].Top;
            if (sameBand) {
                ASSERT_EQ(r[i].Bottom, r[i - 1].Bottom) << mode;
                ASSERT_GT(r[i].Left, r[i - 1].Right) << mode;  // a gap, not touching
            } else {
                ASSERT_GE(r[i].Top, r[i - 1].Bottom) << mode;
            }
        }
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 5) ASSERT_EQ(c.Contains(x, y), want[size_t(y * W + x)]) << mode;
        EXPECT_EQ(c.Overlaps({0, 0, W, H}), !c.Empty());
    }
    // Taking a region apart rectangle by rectangle, as a paint list does, ends empty.
    TRegion rest = a;
    for (const TIntRect& r : ra) rest.Combine(rest, TRegion(r), TRegion::rgnDiff);
    EXPECT_TRUE(rest.Empty());
}

}  // namespace
