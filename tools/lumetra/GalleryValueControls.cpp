// lumetra gallery's page of value controls: a real form on the headless screen holding an editor
// panel (a paint root) with vector wheels in each state and in each rail, cap and pointer style,
// the output-mode selector painted as the editor paints it, the editor's LED check boxes and push
// buttons in each state; built at 1x, 1.5x and 2x (the main metrics at 96, 144 and 192 pixels per
// inch) and read back from the screen. The states come from the controls' own behaviour: hover by
// a pointer moved over the wheel, press, enable and down state through the controls' calls, all
// animations run on a test clock ticked in fixed 16 ms steps, so the sheet is the same every run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "controls/MyTransBtn.h"
#include "controls/QuickSelector.h"
#include "controls/VectorWheel.h"
#include "controls/WPControl.h"
#include "editor/SynthForm.h"
#include "graphics/DIBmp.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"
#include "uikit/QuickTimers.h"

namespace lumetra {

namespace {

using namespace controls;
using graphics::TDIB;

constexpr int32_t PageW = 640, PageH = 346;  // design pixels (96 pixels per inch)
constexpr int32_t WheelSize = 34;            // the editor's wheels
constexpr int32_t Pitch = 52;                // a style row's column width
constexpr int32_t RowHeight = 60;            // wheel, two staggered caption lines and gap

const char* const RailNames[VWR_Count] = {"None",      "RulerIn",      "RulerOut",      "InterFillIn",
                                          "InterFill", "SolidRulerIn", "SolidRulerOut", "Gauge",
                                          "FlatGauge", "Line",         "RulerInVudod"};
const char* const CapNames[VWC_Count] = {
    "None",       "Nothing",  "SoftBump", "SoftBump2", "GearBumpIn",  "GearBumpOut",   "GearHole", "GearChrome",
    "SofterBump", "Bevelled", "GearGlow", "GearGlass", "GearOutline", "Chrome",        "Chrome2",  "Chrome3",
    "Chrome4",    "Chrome5",  "Chrome6",  "ColorRing", "LEDRing",     "BevelledVudod", "Flat"};
const char* const PointerNames[VWP_Count] = {"None",        "Dot",          "GlowDot", "ShortLine",    "LongLine",
                                             "LongestLine", "BevelledLine", "Hole",    "LongLineVudod"};

// A caption: a windowless kit control drawing one line of text centred in itself.
class TCaption : public TQuickGraphicControl {
public:
    TCaption(TWinControl* AParent, TRect R, const std::string& AText)
        : TQuickGraphicControl(AParent), Text(AText.begin(), AText.end()) {
        QuickFont().SetName("P_Tiny");
        SetTransparent(true);
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void Paint() override {
        TRect r{0, 0, Width(), Height()};
        if (Bitmap()) Bitmap()->DrawText(&QuickFont(), Text, r, 0x2 | 0x18, 0xFFC8C0B8, 256);
    }
    std::u16string Text;  // ASCII
};

void AddCaption(TWinControl* Parent, TRect R, const std::string& Text) { new TCaption(Parent, R, Text); }

// A wheel with the editor's design (both of its wheels share it) at value V.
TVectorWheel* AddWheel(TWinControl* Parent, int32_t X, int32_t Y, int32_t V) {
    auto* w = new TVectorWheel(Parent);
    w->SetBounds(X, Y, WheelSize, WheelSize);
    editor::ApplyWheelDesign(*w);
    w->SetValue(V);
    w->SetMoveSpeed(8);
    w->SetParent(Parent);
    return w;
}

// The editor's output-mode cells.
struct TModeCellPainter : vcl::TObject {
    void PaintCell(vcl::TObject* Sender, int32_t CellNum, float CellValue, TRect R) {
        editor::PaintModeCell(*static_cast<TPaintBoxSelector*>(Sender), CellNum, CellValue, R);
    }
};

TPaintBoxSelector* AddModeSelect(TWinControl* Parent, int32_t X, int32_t Y, int32_t V, TModeCellPainter& Painter) {
    auto* s = new TPaintBoxSelector(Parent);
    s->SetBounds(X, Y, 40, 20);
    s->SetNumCols(2);
    s->SetNumRows(1);
    s->SetValue(V);
    s->SetDefaultValue(1);
    s->SetTransparent(true);
    uikit::TQuickFont& f = s->QuickFont();
    f.SetName("OWGlyphsEx.owfont");
    f.SetHeight(14.0f);
    f.SetFilter(fontcache::QFF_Sharper);
    f.SetHinting(fontcache::QFH_Internal);
    f.SetColor(int32_t(vcl::clWindowText));
    s->OnPaintCell = TOnPaintCell_PaintBoxSelector::Of<&TModeCellPainter::PaintCell>(&Painter);
    s->SetParent(Parent);
    return s;
}

// The editor's switch.
TVectorCheckBox* AddCheckBox(TWinControl* Parent, int32_t X, int32_t Y, const std::string& Caption) {
    auto* c = new TVectorCheckBox(Parent);
    c->SetBounds(X, Y, 88, 10);
    c->SetOptions({tbDirectClick, tbHasDownGlyph, tbTransparent});
    c->SetStyle(FS_Transparent);
    c->SetFXType(FX_Blend);
    c->SetAccelKey(0);
    c->SetExtraColor(clNone);
    c->QuickFont().SetName("P_SmallBold");
    c->QuickFont().SetColor(11183771);
    c->SetCaption(Caption);
    c->SetParent(Parent);
    return c;
}

TQuickBtn* AddButton(TWinControl* Parent, int32_t X, int32_t Y, const std::string& Caption) {
    auto* b = new TQuickBtn(Parent);
    b->SetOptions({tbShowPressed, tbTransparent});
    b->SetStyle(FS_Sober);
    b->SetFXType(FX_Blend);
    b->SetAllCorners(BC_Rounded_Light);
    b->QuickFont().SetName("P_SmallBold");
    b->QuickFont().SetColor(0xE0E0E0);
    b->SetColor(0x6C675E);
    b->SetCaption(Caption);
    b->SetBounds(X, Y, 96, 18);
    b->SetParent(Parent);
    return b;
}

// The page's form and the controls whose states the run sets; freed before the toolkit goes.
struct TPage {
    std::unique_ptr<vcl::TForm> Form;
    TWPControlForm* Panel = nullptr;
    TVectorWheel *Hovered = nullptr, *Pressed = nullptr, *Fading = nullptr;
    std::vector<TControl*> Disabled;
    std::vector<TCustomQuickBtn*> On, TurningOn;
    TModeCellPainter Painter;
};

void BuildPage(TPage& P) {
    P.Form = std::make_unique<vcl::TForm>();
    P.Form->SetBounds(0, 0, PageW, PageH);
    P.Form->SetColor(0x000000);
    auto* panel = new TWPControlForm(P.Form.get());
    P.Panel = panel;
    panel->SetBoundsRect(vcl::Bounds(0, 0, PageW, PageH));
    panel->SetColor(0x53342D);  // the editor's colour
    panel->SetParent(P.Form.get());

    // The states of the editor's wheel.
    int32_t y = 6;
    struct TState {
        const char* Name;
        int32_t Value;
    };
    const TState states[] = {{"0", 0},        {"64", 64},       {"128", 128},   {"hovered", 64},
                             {"pressed", 64}, {"disabled", 64}, {"fading", 64}, {"disabled 128", 128}};
    for (int32_t i = 0; i < int32_t(std::size(states)); ++i) {
        const int32_t x = 8 + i * 62;
        TVectorWheel* w = AddWheel(panel, x + 14, y, states[i].Value);
        AddCaption(panel, vcl::Bounds(x, y + WheelSize + 2, 62, 12), states[i].Name);
        const std::string name = states[i].Name;
        if (name == "hovered") P.Hovered = w;
        if (name == "pressed") P.Pressed = w;
        if (name == "fading") P.Fading = w;
        if (name.starts_with("disabled")) P.Disabled.push_back(w);
        if (name == "hovered" || name == "fading") w->SetFXWhen(FX_OnOver);
    }
    // The mode selector in both values, right of the states.
    AddModeSelect(panel, 528, y + 4, 0, P.Painter);
    AddModeSelect(panel, 582, y + 4, 1, P.Painter);
    AddCaption(panel, vcl::Bounds(520, y + WheelSize + 2, 112, 12), "mode 0 / 1");

    // One row of wheels per style family, each at value 96 so that the value arc shows.
    auto styleRow = [&](int32_t Count, int32_t First, const char* const* Names, auto Apply) {
        for (int32_t i = 0; i < Count; ++i) {
            const int32_t x = 8 + i * Pitch;
            TVectorWheel* w = AddWheel(panel, x + (Pitch - WheelSize) / 2, y, 96);
            Apply(w->Look(), First + i);
            w->LookChanged();
            // Odd columns' captions a line lower, so that long style names do not run together.
            AddCaption(panel, vcl::Bounds(x - 8, y + WheelSize + 1 + (i % 2) * 11, Pitch + 16, 12), Names[First + i]);
        }
        y += RowHeight;
    };
    y += 56;
    styleRow(VWR_Count, 0, RailNames, [](TVectorWheelLook& L, int32_t S) { L.RailStyle = TVectorWheelRailStyle(S); });
    auto cap = [](TVectorWheelLook& L, int32_t S) { L.CapStyle = TVectorWheelCapStyle(S); };
    styleRow(12, 0, CapNames, cap);
    styleRow(VWC_Count - 12, 12, CapNames, cap);
    styleRow(VWP_Count, 0, PointerNames,
             [](TVectorWheelLook& L, int32_t S) { L.PointerStyle = TVectorWheelPointerStyle(S); });

    // The editor's switches and push buttons: off, on, turning on, and disabled off and on.
    const char* looks[] = {"OFF", "ON", "TURNING ON", "DISABLED", "DISABLED ON"};
    for (int32_t i = 0; i < 5; ++i) {
        TVectorCheckBox* c = AddCheckBox(panel, 8 + i * 124, y + 2, looks[i]);
        TQuickBtn* b = AddButton(panel, 8 + i * 124, y + 18, looks[i]);
        for (TCustomQuickBtn* q : {static_cast<TCustomQuickBtn*>(c), static_cast<TCustomQuickBtn*>(b)}) {
            if (i == 1 || i == 4) P.On.push_back(q);
            if (i == 2) P.TurningOn.push_back(q);
            if (i >= 3) P.Disabled.push_back(q);
        }
    }
    P.Form->Show();
}

// The animations' clock: the shared animation timer ticking every 16 ms on a test clock.
struct TAnimClock {
    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    void Tick(int32_t N) {
        for (int32_t i = 0; i < N; ++i) {
            Queue.Advance(16);
            vcl::Application->ProcessMessages();
        }
    }
};

void PointAt(TControl* C) {
    const vcl::TPoint p = C->ClientToScreen({C->Width() / 2, C->Height() / 2});
    platform::headless::InjectMouseMove(p.X, p.Y);
    vcl::Application->ProcessMessages();
}

// Sets the states and lets the animations run to the moment of the picture.
void PlayStates(TPage& P, TAnimClock& A) {
    P.Pressed->SetPressed(true);
    for (TControl* c : P.Disabled) c->SetEnabled(false);
    for (TCustomQuickBtn* b : P.On) b->SetDown(true);
    PointAt(P.Fading);
    A.Tick(60);  // every transition settled; the fading wheel fully lit
    PointAt(P.Hovered);
    A.Tick(8);  // the fading wheel has let go of about a third of its light
    for (TCustomQuickBtn* b : P.TurningOn) b->SetDown(true);
    A.Tick(4);  // the switching controls are about halfway
}

}  // namespace

void AppendValueControlsPage(TDIB& Sheet) {
    const bool ownVcl = vcl::Application == nullptr;
    if (ownVcl) vcl::InitVcl();
    const bool ownFonts = !uikit::QuickFontsInitialized();
    if (ownFonts) uikit::InitQuickFonts();
    uikit::InitDispMetrics();
    auto anim = std::make_unique<TAnimClock>();
    platform::SetActiveClock(&anim->Clock);
    platform::SetActiveTimerQueue(&anim->Queue);
    const platform::TScreenSettings savedScreen = platform::ScreenSettings();
    platform::TScreenSettings fixed = savedScreen;
    fixed.HasCompositionTiming = false;  // fixed 16 ms ticks
    platform::SetScreenSettings(fixed);
    const int32_t savedSmoothing = uikit::SmoothingFactor;
    uikit::SmoothingFactor = 128;
    uikit::InitQuickTimers();

    std::vector<std::unique_ptr<TDIB>> pictures;
    for (int32_t ppi : {96, 144, 192}) {
        uikit::Apply(ppi, 96, 96, ppi, ppi);
        TPage page;
        BuildPage(page);
        page.Panel->ApplyMainMetrics();
        const int32_t w = PageW * ppi / 96, h = PageH * ppi / 96;
        page.Form->SetBounds(0, 0, w, h);
        vcl::Application->ProcessMessages();
        PlayStates(page, *anim);
        const platform::headless::TScreenPicture shot = platform::headless::ReadScreenRect({0, 0, w, h});
        TDIB& pic =
            *pictures.emplace_back(std::make_unique<TDIB>(std::max(1, shot.Width), std::max(1, shot.Height), 32));
        for (int32_t y = 0; y < shot.Height; ++y)
            for (int32_t x = 0; x < shot.Width; ++x) pic.SetPixel(x, y, shot.At(x, y));
        page.Pressed->SetPressed(false);
        platform::headless::InjectMouseMove(0, 0);
        page.Form.reset();
        vcl::Application->ProcessMessages();
    }
    uikit::Apply(0, 0, 0, 0, 0);
    uikit::FinalizeQuickTimers();
    uikit::SmoothingFactor = savedSmoothing;
    platform::SetScreenSettings(savedScreen);
    platform::SetActiveTimerQueue(nullptr);
    platform::SetActiveClock(nullptr);
    anim.reset();
    if (ownFonts) uikit::FinalizeQuickFonts();
    if (ownVcl) vcl::FinalizeVcl();

    // The page below the sheet: 1x and 1.5x side by side, 2x under them.
    constexpr int32_t margin = 12;
    const TDIB &p1 = *pictures[0], &p15 = *pictures[1], &p2 = *pictures[2];
    const int32_t top = Sheet.Height + margin;
    const int32_t width = std::max({Sheet.Width, 3 * margin + p1.Width + p15.Width, 2 * margin + p2.Width});
    const int32_t height = top + std::max(p1.Height, p15.Height) + margin + p2.Height + margin;
    TDIB out(width, height, 32, true);
    out.FillRect({0, 0, width, height}, 0xFF15181C, 256);
    Sheet.CopyRect(out, 0, 0, {0, 0, Sheet.Width, Sheet.Height});
    p1.CopyRect(out, margin, top, {0, 0, p1.Width, p1.Height});
    p15.CopyRect(out, 2 * margin + p1.Width, top, {0, 0, p15.Width, p15.Height});
    p2.CopyRect(out, margin, top + std::max(p1.Height, p15.Height) + margin, {0, 0, p2.Width, p2.Height});
    Sheet.Assign(&out);
}

}  // namespace lumetra
