// The analyser's editor form: the design, FormCreate and the handlers, the picture's redraw and
// the form's private message 1358 (apply an output mode).
#include "editor/SynthForm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analyser/TestPlug.h"
#include "editor/SynthPicture.h"
#include "editor/SynthRes.h"
#include "plugsdk/QP_Def.h"
#include "platform/Windows.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"

namespace editor {

using namespace controls;

// Gives a wheel its range, gestures and look. Most look values are plain field writes that notify
// nobody, so LookChanged has to follow the last of them; a new field belongs above that call.
void ApplyWheelDesign(TVectorWheel& W) {
    W.SetMax(128);
    W.SetValue(64);
    W.SetDefaultValue(64);
    W.SetOptions({wwSmoothing});
    W.SetSlowMotionDiv(4);
    W.SetHotSideX(8);
    W.SetHotSideY(2);
    TVectorWheelLook& l = W.Look();
    l.SetRulerSmallSteps(1);
    l.SetRailColor(5064767);
    l.SetRailRingColor(vcl::clNone);
    l.StartAngle = 4.2635899f;
    l.EndAngle = 5.1611881f;
    l.RailStyle = VWR_InterFillIn;
    l.CapStyle = VWC_Bevelled;
    l.PointerStyle = VWP_LongLine;
    l.FillColor = l.FillPressedColor = 3188991;
    l.SetGearColor(-11712449);
    l.CapColor = 5064767;
    l.GearSize = 0.9f;
    l.CapSize = 1.0f;
    l.GearShadowSize = 0.1f;
    l.CapShadowSize = 0.2f;
    l.DentSize = 0.1f;
    W.LookChanged();
    W.Touch.InteractiveGestures = {vcl::igZoom, vcl::igRotate, vcl::igTwoFingerTap};
}

// Draws one cell of the mode selector into the selector's own bitmap and does nothing while there
// is none. The lit state picks both colours, box and glyph; the cell number picks only the glyph,
// with every cell but 0 getting the second one.
void PaintModeCell(TPaintBoxSelector& S, int32_t CellNum, float CellValue, TRect R) {
    graphics::TDIB* b = S.Bitmap();
    if (!b) return;
    // The inset leaves a gap between neighbouring cells: a cell of 0,0 to 20,20 is filled from 1,2
    // to 19,18.
    TRect r{R.Left + 1, R.Top + 2, R.Right - 1, R.Bottom - 2};
    const bool lit = std::nearbyint(CellValue) >= 1;  // ties to even: 0.5 stays dark
    b->RoundFillRect(r, 1, lit ? 0xA5CC8E : 0x545D62, 256, true, true, true, true);
    // Moves only the glyph, since the box is already filled. The shift is a tenth of the bottom
    // coordinate: with Bottom at 18, 1.8 rounds to 2 and Top goes from 2 to 4.
    r.Top += int32_t(std::nearbyint(0.1 * r.Bottom));
    const std::u16string glyph(1, CellNum == 0 ? char16_t(0xF064) : char16_t(0xF4A8));
    b->DrawText(&S.QuickFont(), glyph, r, 0x1A, lit ? 0xD7FFC6 : 0x929BA0, 272);
}

namespace {

// Relaxed access keeps each value whole but sets no order between them, so a reader on another
// thread may see one new value beside an older one. Nothing may rely on two of these changing
// together.
constexpr auto relaxed = std::memory_order_relaxed;
// Controls anchored this way keep their distance to the panel's right edge, while the scope,
// anchored on all four sides, takes up the change in size.
const vcl::TAnchors TopRight{vcl::akTop, vcl::akRight};

// Both wheels share the design but for their speed and hint.
TVectorWheel* MakeWheel(vcl::TComponent* Owner, TWinControl* Parent, TRect R, int32_t Tag, int32_t MoveSpeed,
                        const char* Hint) {
    auto* w = new TVectorWheel(Owner);
    w->SetBoundsRect(R);
    // The tag is the parameter's index: FormCreate uses it as the slot in Selectors and
    // ParamChange passes it to the plugin.
    w->Tag = Tag;
    w->SetAnchors(TopRight);
    ApplyWheelDesign(*w);
    w->SetMoveSpeed(MoveSpeed);
    w->SetHint(Hint);
    w->SetParent(Parent);
    return w;
}

TVectorCheckBox* MakeSwitch(vcl::TComponent* Owner, TWinControl* Parent, TRect R, const char* Caption,
                            const char* Hint) {
    auto* c = new TVectorCheckBox(Owner);
    c->SetBoundsRect(R);
    // Negative, so that FormCreate's range test turns a switch down whatever its class. A tag left
    // at VCL's default of 0 would be the mode selector's index.
    c->Tag = -1;
    c->SetAnchors(TopRight);
    c->SetCursor(vcl::crHandPoint);
    c->SetOptions({tbDirectClick, tbHasDownGlyph, tbTransparent});
    c->SetStyle(FS_Transparent);
    c->SetFXType(FX_Blend);
    c->SetAccelKey(0);
    c->SetExtraColor(vcl::clNone);
    c->SetParentColor(true);
    c->QuickFont().SetName("P_SmallBold");
    c->QuickFont().SetColor(11183771);
    c->SetCaption(Caption);
    c->SetHint(Hint);
    c->SetParent(Parent);
    return c;
}

// The captions: disabled, transparent labels in the condensed, slanted Arial of the design.
TQuickLabel* MakeLabel(vcl::TComponent* Owner, TWinControl* Parent, TRect R, const char* Caption, float Height,
                       float Aspect, float Italic) {
    auto* l = new TQuickLabel(Owner);
    l->SetOptions({loVCenterUpper, loTransparent, loNoClicks, loNoMoveUp});
    l->SetBoundsRect(R);
    l->SetAnchors(TopRight);
    uikit::TQuickFont& f = l->QuickFont();
    f.SetName("Arial");
    f.SetHeight(Height);
    f.SetAspect(Aspect);
    f.SetWeight(0.55f);
    f.SetItalic(Italic);
    f.SetSharpness(1.0f);
    f.XSpacing = 0.65;
    f.YSpacing = 1.0;
    f.MaxXSpacing = 8.0;
    f.SetColor(11117983);
    l->SetColor(3287079);
    l->SetEnabled(false);
    l->SetCaption(Caption);
    l->SetParent(Parent);
    return l;
}

// Factor from design units to screen pixels, 1 when the panel has no metrics.
float PanelScale(const TWPControlForm& Panel) {
    const uikit::TDispMetrics* m = Panel.DispMetrics();
    return m ? m->Scale : 1.0f;
}

}  // namespace

// The order matters: DoCreate fires OnCreate, so the handler must be set by then, and FormCreate
// uses the panel and the scope that BuildDesign makes.
TSynthEditorForm::TSynthEditorForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    BuildDesign();
    OnCreate = vcl::TNotifyEvent::Of<&TSynthEditorForm::FormCreate>(this);
    DoCreate();
}

TSynthEditorForm::~TSynthEditorForm() = default;

// Creates all controls in code at unscaled design coordinates; FormCreate scales them afterwards.
// The form owns each control, and the panel is the parent of all the others.
void TSynthEditorForm::BuildDesign() {
    BorderIcons = {};
    SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    SetCaption("SynthForm");
    SetClientSize(DesignWidth, DesignHeight);
    SetColor(vcl::clBlack);
    Position = vcl::poDefault;
    // VCL's own scaling stays off, because the panel's metrics do that job in FormCreate and the
    // sizes would otherwise be scaled twice.
    Scaled = false;
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);

    SynthPanel = new TSynthPanel(this);
    SynthPanel->SetBoundsRect(vcl::Bounds(0, 0, DesignWidth, DesignHeight));
    SynthPanel->SetColor(5452845);
    SynthPanel->SetParentColor(false);
    SynthPanel->SetNoFlicker(false);
    SynthPanel->SetTransparent(false);
    SynthPanel->SetParentShowHint(true);
    SynthPanel->SetParent(this);

    TSynthPanel* p = SynthPanel;
    TSynthResModule* res = SynthResModule();
    // Without the resource module the menu is null, and the selectors are simply given no popup
    // menu.
    vcl::TPopupMenu* menu = res ? res->WheelMenu : nullptr;
    FreqScaleWheel = MakeWheel(this, p, vcl::Bounds(197, 121, 34, 34), 2, 8, "|^b^aFrequency scale");
    AmpWheel = MakeWheel(this, p, vcl::Bounds(208, 84, 34, 34), 1, 16, "|^b^aAmplification");

    SpectrumScope = new TWAVScope(this);
    SpectrumScope->SetBoundsRect(vcl::Bounds(32, 28, 128, 100));
    SpectrumScope->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akRight, vcl::akBottom});
    SpectrumScope->SetCursor(vcl::crCross);
    SpectrumScope->BackColor = vcl::clBlack;
    SpectrumScope->CenterColor = vcl::clGray;
    SpectrumScope->SetLineColor(vcl::clWhite);
    SpectrumScope->SetLineColor_Right(vcl::clWhite);
    SpectrumScope->OnMouseMove = vcl::TMouseMoveEvent::Of<&TSynthEditorForm::GridSelectMouseMove>(this);
    SpectrumScope->SetParent(p);

    PeaksBtn = MakeSwitch(this, p, vcl::Bounds(191, 56, 88, 10), "SHOW PEAKS", "|Show band peaks");
    WindowBtn = MakeSwitch(this, p, vcl::Bounds(191, 71, 88, 10), "WINDOWING", "|Perform windowing before FFT");

    ModeSelect = new TPaintBoxSelector(this);
    ModeSelect->SetBoundsRect(vcl::Bounds(243, 14, 40, 20));
    ModeSelect->Tag = 0;
    ModeSelect->SetAnchors(TopRight);
    ModeSelect->SetCursor(vcl::crHandPoint);
    ModeSelect->SetHint("|^b^aOutput mode");
    // Two columns in one row divide the 40 by 20 box into cells of 20 by 20 at design size.
    ModeSelect->SetNumCols(2);
    ModeSelect->SetNumRows(1);
    ModeSelect->SetMax(1);
    ModeSelect->SetValue(1);
    ModeSelect->SetDefaultValue(1);
    ModeSelect->SetNoFlicker(false);
    ModeSelect->SetTransparent(true);
    uikit::TQuickFont& glyphs = ModeSelect->QuickFont();
    glyphs.SetName("OWGlyphsEx.owfont");
    glyphs.SetHeight(14.0f);
    glyphs.SetAspect(1.0f);
    glyphs.SetSharpness(1.0f);
    glyphs.SetFilter(fontcache::QFF_Sharper);
    glyphs.SetHinting(fontcache::QFH_Internal);
    glyphs.YSpacing = 1.0;
    glyphs.MaxXSpacing = 8.0;
    glyphs.SetColor(int32_t(vcl::clWindowText));
    ModeSelect->OnPaintCell = TOnPaintCell_PaintBoxSelector::Of<&TSynthEditorForm::ModeSelectPaintCell>(this);
    ModeSelect->SetParent(p);

    StereoBtn = MakeSwitch(this, p, vcl::Bounds(191, 41, 82, 10), "STEREO", "|Stereo processing");
    AmpWheelLabel = MakeLabel(this, p, vcl::Bounds(245, 92, 26, 18), "AMP", 16.0f, 0.5f, 0.5f);
    FreqScaleWheelLabel = MakeLabel(this, p, vcl::Bounds(234, 129, 40, 18), "SCALE", 16.0f, 0.5f, 0.5f);
    TitleLabel = MakeLabel(this, p, vcl::Bounds(189, -1, 92, 14), "lumetra", 12.0f, 1.0f, 0.2f);
    TitleLabel->SetAlignment(taRightJustify);

    const auto change = vcl::TNotifyEvent::Of<&TSynthEditorForm::ParamChange>(this);
    // The casts give the braced list a single element type, without which it could not be deduced.
    // OnChange is hooked up only here, after the starting values are set, so those do not reach
    // ParamChange.
    for (TCustomSelector* s : {static_cast<TCustomSelector*>(FreqScaleWheel), static_cast<TCustomSelector*>(AmpWheel),
                               static_cast<TCustomSelector*>(ModeSelect)}) {
        s->OnChange = change;
        s->SetPopupMenu(menu);
    }
    const auto windowClick = vcl::TNotifyEvent::Of<&TSynthEditorForm::WindowBtnClick>(this);
    PeaksBtn->OnClick = windowClick;
    WindowBtn->OnClick = windowClick;
    StereoBtn->OnClick = vcl::TNotifyEvent::Of<&TSynthEditorForm::StereoBtnClick>(this);
    SynthPanel->OnResize = vcl::TNotifyEvent::Of<&TSynthEditorForm::SynthPanelResize>(this);
}

// Scales the panel first, then fits the form to it, and only then paints and captures the
// background, which depend on the final sizes. Last, it files the selectors by tag; a slot with no
// matching control stays null.
void TSynthEditorForm::FormCreate(vcl::TObject*) {
    SynthPanel->ApplyMainMetrics();
    SetClientSize(SynthPanel->Width(), SynthPanel->Height());
    PaintBackground();
    CaptureBackground();
    Selectors = {};
    for (TControl* c : WindowlessChildren(SynthPanel)) {
        auto* s = dynamic_cast<TCustomSelector*>(c);
        // The size is cast to a signed type so that the comparison stays signed. If two selectors
        // had the same tag, the later one would take the slot.
        if (s && s->Tag >= 0 && s->Tag < intptr_t(Selectors.size())) Selectors[size_t(s->Tag)] = s;
    }
}

// Upper limit for the panel's width and height, 8192 design units brought to screen pixels.
int32_t TSynthPanel::MaxSide() const {
    const uikit::TDispMetrics* m = DispMetrics();
    return m ? m->ScaleInt(8192) : 8192;
}

// Caps sizes set from code. Only the upper end is limited here; WndProc also stops negative sizes
// in window position changes.
void TSynthPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    const int32_t cap = MaxSide();
    TWPControlForm::SetBounds(ALeft, ATop, std::min(AWidth, cap), std::min(AHeight, cap));
}

void TSynthPanel::WndProc(vcl::TMessage& Message) {
    // Windows sends this message before the change takes effect and lets the receiver edit the
    // structure behind LParam. The clamp therefore has to come before the base class sees the
    // message. With a cap of 8192, a width of 10000 becomes 8192 and one of -5 becomes 0.
    if (Message.Msg == platform::MsgWindowPosChanging && Message.LParam) {
        auto& pos = *reinterpret_cast<platform::TWindowPos*>(Message.LParam);
        const int32_t cap = MaxSide();
        pos.Width = std::clamp(pos.Width, 0, cap);
        pos.Height = std::clamp(pos.Height, 0, cap);
    }
    TWPControlForm::WndProc(Message);
}

// Repaints the wallpaper at the panel's present size, at least 1 by 1 pixel, so an empty panel
// still yields a valid bitmap.
void TSynthEditorForm::PaintBackground() {
    const uikit::TDispMetrics* m = SynthPanel->DispMetrics();
    const uikit::TDispMetrics fallback;
    graphics::TDIB& wallpaper = SynthPanel->WallPaper();
    const int32_t w = std::max(SynthPanel->Width(), 1), h = std::max(SynthPanel->Height(), 1);
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    editor::PaintBackground(wallpaper, w, h, SpectrumScope->BoundsRect(), m ? *m : fallback);
    SynthPanel->Invalidate();
}

// Takes the piece of wallpaper under the scope as the scope's background. PaintBackground must
// have run first for the present size, or the scope would show a stale piece.
void TSynthEditorForm::CaptureBackground() {
    std::unique_ptr<graphics::TDIB> under = BackgroundUnder(SynthPanel->WallPaper(), SpectrumScope->BoundsRect());
    // 32 bits, as the kit's paint bitmap: the scope's paint is then a straight copy, not a conversion.
    SpectrumScope->PrepareBitmap(32);
    if (under) SpectrumScope->SetBackground(under.get());
}

// Shared by the two wheels and the mode selector, told apart by tag: the amplification wheel
// reports index 1. The plugin is first told of the edit, then given the value to store and show as
// a hint.
void TSynthEditorForm::ParamChange(vcl::TObject* Sender) {
    auto* s = dynamic_cast<TCustomSelector*>(Sender);
    if (!s || !Plugin) return;
    Plugin->EditorParamChanged(int32_t(s->Tag), s->Value());
    Plugin->AccessParam(int32_t(s->Tag), s->Value(), analyser::apStore | analyser::apShowHint);
}

// Turns the mouse column into a band and shows that band's centre frequency. With a zoom of 2 at
// scale 1, column 101 gives 50.5 and so band 50.
void TSynthEditorForm::GridSelectMouseMove(vcl::TObject*, vcl::TShiftState, int32_t X, int32_t) {
    if (!Plugin) return;
    // The picture's own pixels-per-band factor; an unsized scope (zoom 0) puts every column in band 127.
    const double perBand = double(Plugin->BandZoom.load(relaxed)) * double(PanelScale(*SynthPanel));
    const double q = perBand > 0 ? double(X) / perBand : (X >= 0 ? 127.0 : 0.0);
    // Limits the value before the cast, so a column far outside the scope cannot overflow the
    // integer.
    const int32_t band = q >= 127 ? 127 : q > 0 ? int32_t(q) : 0;
    const int64_t f = int64_t(std::nearbyint(double(Plugin->BandCenterFrequency(band))));
    const std::string digits = std::to_string(f);
    std::u16string text = u"^^";
    // Digits are plain ASCII, so widening each char to one UTF-16 unit is a correct conversion.
    text.append(digits.begin(), digits.end());
    text += u"Hz^";
    Plugin->ShowHintText(text);
}

void TSynthEditorForm::ModeSelectPaintCell(vcl::TObject* Sender, int32_t CellNum, float CellValue, TRect R) {
    if (auto* s = dynamic_cast<TPaintBoxSelector*>(Sender)) PaintModeCell(*s, CellNum, CellValue, R);
}

// Serves both switches and stores both states whichever was clicked, so it needs no look at the
// sender.
void TSynthEditorForm::WindowBtnClick(vcl::TObject*) {
    if (!Plugin) return;
    Plugin->Windowing.store(WindowBtn->Down(), relaxed);
    Plugin->ShowPeaks.store(PeaksBtn->Down(), relaxed);
}

// Holds the processing lock until it returns. The mode stays the same but is applied again after
// the store, so that SetOutputMode runs with the new stereo flag.
void TSynthEditorForm::StereoBtnClick(vcl::TObject*) {
    if (!Plugin) return;
    plugsdk::TProcessingLock lock(*Plugin);
    Plugin->CreateSonogramBuffer(false);
    Plugin->Stereo.store(StereoBtn->Down(), relaxed);
    Plugin->SetOutputMode(Plugin->OutputMode.load(relaxed));
}

// Brings everything that depends on the scope's size up to date: zoom, background, row count,
// amplification and sonogram buffer. The change flag is raised last.
void TSynthEditorForm::SynthPanelResize(vcl::TObject*) {
    if (!Plugin) return;
    const uikit::TDispMetrics* m = SynthPanel->DispMetrics();
    const int32_t bandWidth = m ? m->ScaleInt(128) : 128;
    // Zoom is the scope's width over 128 scaled units, so display scaling cancels out: 192 pixels
    // at scale 1.5 give 192 / 192 = 1. Dividing as double keeps the fraction, and a width of 0
    // avoids the division.
    Plugin->BandZoom.store(bandWidth > 0 ? float(double(SpectrumScope->Width()) / bandWidth) : 0.0f, relaxed);
    PaintBackground();
    CaptureBackground();
    // PictureRows changes only between the two CreateSonogramBuffer calls, so the second one runs
    // with the new height.
    Plugin->CreateSonogramBuffer(false);
    Plugin->PictureRows = SpectrumScope->Height();
    Plugin->UpdateAmplification();
    Plugin->CreateSonogramBuffer(true);
    if (ModeSelect->Value() == 0) Plugin->SetOutputMode(0);
    Plugin->PictureChanged.store(1, relaxed);
}

// Whether a sonogram buffer exists decides what is drawn, not the output mode. With a buffer the
// sonogram goes straight into the picture; without one the scope gets a snapshot of the spectrum
// to paint.
void TSynthEditorForm::RedrawPicture() {
    if (!Plugin || !SpectrumScope->HasPicture()) return;
    const int32_t h = SpectrumScope->PictureHeight();
    const float scale = PanelScale(*SynthPanel);
    const float zoom = Plugin->BandZoom.load(relaxed);
    if (const graphics::TDIB* buffer = Plugin->SonogramBuffer.get()) {
        DrawSonogram(*SpectrumScope->Picture(), h, *buffer, Plugin->SonogramRow.load(relaxed), Plugin->SonogramStereo,
                     SonogramColumns(zoom, scale));
        return;
    }
    // A local copy, so that the paint works on fixed numbers however often the live ones change.
    // The values are loaded one by one and may stem from different updates.
    TSpectrumView v;
    for (int i = 0; i < 128; ++i) v.Levels[size_t(i)] = uint32_t(Plugin->BandLevels[0][i].load(relaxed));
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 32; ++j) v.Peaks[size_t(c)][size_t(j)] = Plugin->BandPeaks[c][j].load(relaxed);
    v.ShowPeaks = Plugin->ShowPeaks.load(relaxed) != 0;
    v.Stereo = Plugin->Stereo.load(relaxed) != 0;
    v.Rows = h;
    v.BandZoom = zoom;
    v.Scale = scale;
    v.AmpHeight = Plugin->AmpHeight.load(relaxed);
    // Drawn by the scope's paint (or into its picture when someone asks for it).
    SpectrumScope->ShowSpectrum(v);
}

// WParam carries the mode. A window's messages are handled on the thread that created it, so a
// sender on another thread gets SetOutputMode run here. The message is consumed even when no
// plugin is attached.
void TSynthEditorForm::WndProc(vcl::TMessage& Message) {
    if (Message.Msg == plugsdk::MsgApplyOutputMode) {
        if (Plugin) Plugin->SetOutputMode(int32_t(Message.WParam));
        Message.Result = 0;
        return;
    }
    vcl::TForm::WndProc(Message);
}

}  // namespace editor
