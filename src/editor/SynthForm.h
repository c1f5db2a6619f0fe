#pragma once
// TSynthEditorForm: the analyser's editor, a borderless form whose client area is one wallpaper
// panel carrying the scope, the amplification and frequency-scale wheels, the output-mode selector,
// the stereo, windowing and peaks switches and three captions. Each analyser instance owns one;
// the host embeds the panel's window in its own. The form reaches the analyser through Plugin,
// which the analyser sets right after making the form. User-interface thread only.
#include <array>
#include <cstdint>

#include "controls/CommonQuickControls.h"
#include "controls/MyTransBtn.h"
#include "controls/QuickSelector.h"
#include "controls/VectorWheel.h"
#include "controls/WPControl.h"
#include "editor/WAVScope.h"
#include "platform/vcl/Forms.h"

namespace analyser {
class TTestPlug;
}

namespace editor {

inline constexpr int32_t DesignWidth = 285, DesignHeight = 159;

// The design both wheels share (range 0..128 at 64, smoothing, slow motion, the look, touch
// gestures); the form adds bounds, tag, speed and hint.
void ApplyWheelDesign(controls::TVectorWheel& W);
// One output-mode cell: the rounded plate and its glyph, lit when CellValue rounds to 1.
void PaintModeCell(controls::TPaintBoxSelector& S, int32_t CellNum, float CellValue, controls::TRect R);

// The editor's panel: a TWPControlForm whose window never takes a side above ScaleInt(8192) of its
// metrics (the form family's cap), whatever size a host imposes, so that no bitmap of the editor
// grows past it.
class TSynthPanel : public controls::TWPControlForm {
public:
    using TWPControlForm::TWPControlForm;
    int32_t MaxSide() const;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
    void WndProc(vcl::TMessage& Message) override;
};

class TSynthEditorForm : public vcl::TForm {
public:
    explicit TSynthEditorForm(vcl::TComponent* AOwner = nullptr);
    ~TSynthEditorForm() override;

    // The design's controls, owned by the form, all on SynthPanel.
    TSynthPanel* SynthPanel = nullptr;
    controls::TVectorWheel* FreqScaleWheel = nullptr;
    controls::TVectorWheel* AmpWheel = nullptr;
    TWAVScope* SpectrumScope = nullptr;
    controls::TVectorCheckBox* PeaksBtn = nullptr;
    controls::TVectorCheckBox* WindowBtn = nullptr;
    controls::TPaintBoxSelector* ModeSelect = nullptr;
    controls::TVectorCheckBox* StereoBtn = nullptr;
    controls::TQuickLabel* AmpWheelLabel = nullptr;
    controls::TQuickLabel* FreqScaleWheelLabel = nullptr;
    controls::TQuickLabel* TitleLabel = nullptr;

    analyser::TTestPlug* Plugin = nullptr;  // not owned: the analyser owns the form
    // The control of each parameter: 0 output mode, 1 amplification, 2 frequency scale.
    std::array<controls::TCustomSelector*, 3> Selectors{};

    // The scope's next picture from the analyser's numbers: the sonogram drawn into its picture, or
    // the spectrum handed over as a frame that the scope draws when it paints.
    void RedrawPicture();
    // The editor's background into the panel's wallpaper, and its part under the scope into the scope.
    void PaintBackground();
    void CaptureBackground();

    // Handlers (public: the resource module's menu and the tests reach them as the design does).
    void FormCreate(vcl::TObject* Sender);
    void ParamChange(vcl::TObject* Sender);
    void GridSelectMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int32_t X, int32_t Y);
    void ModeSelectPaintCell(vcl::TObject* Sender, int32_t CellNum, float CellValue, controls::TRect R);
    void WindowBtnClick(vcl::TObject* Sender);
    void StereoBtnClick(vcl::TObject* Sender);
    void SynthPanelResize(vcl::TObject* Sender);

    int32_t MaxPanelSide() const { return SynthPanel->MaxSide(); }

protected:
    void WndProc(vcl::TMessage& Message) override;

private:
    void BuildDesign();
};

}  // namespace editor
