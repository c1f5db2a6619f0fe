#pragma once
// TCustomWAVScope / TWAVScope: the windowless control that shows the analyser's picture. It owns a
// bitmap twice its own height: the upper half is what the control shows, the lower half keeps the
// background under the control, so that whoever draws restores the upper half from it first. The
// picture is drawn from outside (the editor's renderer) into Picture(), or handed over as a
// spectrum frame (ShowSpectrum) that the paint draws straight onto its target. The waveform
// display's colours and per-row colour table are kept, but no sample source is ever attached here
// and the waveform routines raise "Not implemented in 64 bit". User-interface thread; owned by
// its owner.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "controls/QuickControls.h"
#include "editor/SynthPicture.h"
#include "graphics/DIBmp.h"

namespace editor {

class TCustomWAVScope : public controls::TQuickGraphicControl {
public:
    explicit TCustomWAVScope(vcl::TComponent* AOwner = nullptr);
    ~TCustomWAVScope() override;

    // Platform colours (0x00BBGGRR).
    vcl::TColor BackColor = 0;
    vcl::TColor CenterColor = 0x808080;
    // [channel: 0 left, 1 right][0 centre row, 1 outer rows].
    std::array<std::array<vcl::TColor, 2>, 2> LineColor{};
    vcl::TColor LineColorValue() const { return LineColor[0][0]; }
    virtual void SetLineColor(vcl::TColor Value);  // all four
    void SetLineColor_Right(vcl::TColor Value) { LineColor[1][0] = Value; }
    vcl::TNotifyEvent OnPaint;  // replaces the control's own content drawing
    void* Source = nullptr;     // the waveform's sample source; never set in this system

    // The picture with the shown frame in its upper half: a frame handed to ShowSpectrum is drawn
    // into it here, on the first call after it came.
    graphics::TDIBmp* Picture() const;
    bool HasPicture() const { return FPicture != nullptr; }
    int32_t PictureHeight() const { return FPictureHeight; }

    // Shows View over the stored background from the next paint on. The frame is kept as it is:
    // a paint that covers the whole control draws it straight onto its target (no copy of the
    // picture), anyone else gets it through Picture(). Needs a picture.
    void ShowSpectrum(const TSpectrumView& View);

    // Makes Picture at BitCount bits when there is none (the first call decides), then follows the size.
    void PrepareBitmap(int32_t BitCount);
    // Stores Bitmap (or, without one, what the paint root shows under the control) as the lower
    // half, cuts the clip to the upper half and refreshes the picture.
    void SetBackground(const graphics::TDIB* Bitmap);
    void RestoreBackground();
    void ClearPicture();
    void RefreshPicture(bool DoInvalidate);
    virtual void SetPictureSize(int32_t W, int32_t H);
    virtual void ClearSource(bool Refresh);
    virtual void DrawContent() {}

    void Paint() override;

protected:
    void Resize() override;
    void WndProc(vcl::TMessage& Message) override;

    std::unique_ptr<graphics::TDIBmp> FPicture;  // owned; W x 2 PictureHeight
    int32_t FPictureHeight = 0;

private:
    // The background and the frame drawn onto Target at its origin, as into the upper half.
    void DrawFrame(graphics::TDIB& Target) const;
    bool PaintFrame(graphics::TDIB& Target) const;
    // The frame the upper half of the picture does not hold yet (drawn into it on demand).
    mutable std::optional<TSpectrumView> FFrame;
};

class TWAVScope : public TCustomWAVScope {
public:
    explicit TWAVScope(vcl::TComponent* AOwner = nullptr) : TCustomWAVScope(AOwner) {}

    int32_t DisplayMode = 5;
    // One pixel value (0xAARRGGBB) per row for each channel: 2 x PictureHeight entries.
    const std::vector<uint32_t>& LineColors() const { return FLineColors; }

    void SetLineColor(vcl::TColor Value) override;
    void SetPictureSize(int32_t W, int32_t H) override;
    void DrawContent() override;

private:
    void BuildLineColors();
    std::vector<uint32_t> FLineColors;
};

// The waveform routines, which this system never reaches: they raise "Not implemented in 64 bit".
[[noreturn]] void DrawWaveform(TCustomWAVScope& Scope);

}  // namespace editor
