#pragma once
// The kit's text label (TQuickLabel: a windowless control that draws its caption with a quick font,
// can size itself to the text and reports the text's extent as its outside rectangle, so text
// that spills beyond its bounds is still painted) and the bordered control (a windowed kit
// control whose window border is drawn in the non-client area, shaded from the parent's
// background). Owned by their owners; user-interface thread.
#include <cstdint>
#include <string>

#include "controls/QuickControls.h"
#include "graphics/GraphUtils.h"

namespace controls {

// ---- TQuickLabel --------------------------------------------------------------------------------

enum TQuickLabelStyle : uint8_t { QL_Square, QL_Rounded, QL_RoundedTop, QL_RoundedBottom, QL_RoundedSubtle };
enum TQuickLabelOption {
    loAutoSize,
    loAutoWidth,
    loKeepInside,
    loVCenter,
    loVCenterUpper,
    loWordWrap,
    loEndEllipsis,
    loPathEllipsis,
    loTransparent,
    loNoFlicker,
    loNoClicks,
    loShowDisabled,
    loNoMoveUp,
    loHCenter
};
using TQuickLabelOptions = vcl::TSet<TQuickLabelOption>;
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

// The text flags of a label's options and alignment (what the font's engine gets).
uint32_t LabelTextFlags(TQuickLabelOptions Options, TAlignment Alignment);
// Where an auto-sizing label's left edge goes when its width changes from OldWidth to NewWidth.
int32_t LabelLeftAfterGrowth(TAlignment Alignment, int32_t OldLeft, int32_t OldWidth, int32_t NewWidth);

class TQuickLabel : public TQuickGraphicControl {
public:
    explicit TQuickLabel(vcl::TComponent* AOwner = nullptr);

    TQuickLabelStyle Style() const { return FStyle; }
    void SetStyle(TQuickLabelStyle Value);
    TQuickLabelOptions Options() const { return FOptions; }
    void SetOptions(TQuickLabelOptions Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    uint32_t TextFlags() const { return FTextFlags; }
    int32_t TextIntensity() const { return FTextIntensity; }
    void SetTextIntensity(int32_t Value);

    void AdjustBounds();
    void UpdateOutside();
    void Paint() override;
    void GetRect_Outside(TRect& R) override { R = FOutside; }
    void ChangeScale(int32_t M, int32_t D) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
    void Loaded() override;
    void CMTextChanged(vcl::TMessage& Message) override;
    void CMFontChanged(vcl::TMessage& Message) override;

private:
    bool CanMeasure();
    TRect MeasureIn(TRect R);  // the caption's box laid out in R
    void OptionsChanged();

    TQuickLabelStyle FStyle = QL_Square;
    uint32_t FTextFlags = 0;
    int32_t FTextIntensity = 272;
    TRect FOutside;
    TQuickLabelOptions FOptions{loAutoSize};
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FAdjusting = false;
};

// ---- TQuickBorderedControl ----------------------------------------------------------------------

enum TQuickBorderStyle : uint8_t {
    bsNone,
    bsUnknown,
    bsRaised,
    bsRounded,
    bsBlack,
    bsSingle,
    bsFlatSingle,
    bsOpaqueSingle,
    bsMiterSingle,
    bsOpaqueMiterSingle,
    bsColorSingle,
    bsColorMiterSingle,
    bsRoomSingle,
    bsDouble,
    bsFlatDouble,
    bsOpaqueDouble,
    bsMiterDouble,
    bsColorDouble,
    bsOutlineDouble,
    bsOpaqueDoubleAlt
};
// Pixels per side the style takes from the window.
int32_t BorderWidthOf(TQuickBorderStyle Style);

// A bevel shaded from a base colour (platform colours 0x00BBGGRR).
struct TBevelColors {
    uint32_t Base = 0, Shadow = 0, Highlight = 0;
    float Amount = 0;  // depth x luminance
    uint32_t Corner(double Factor) const;
};
TBevelColors MakeBevelColors(uint32_t Base, int32_t Depth);

class TQuickBorderedControl : public TExtraQuickCustomControl {
public:
    explicit TQuickBorderedControl(vcl::TComponent* AOwner = nullptr);

    TQuickBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TQuickBorderStyle Value);
    int32_t BevelDepth() const { return FBevelDepth; }
    void SetBevelDepth(int32_t Value);
    const TBevelColors& BevelColors() const { return FBevel; }
    virtual void GetInnerRect(TRect& R) { R = ClientRect(); }
    // A root other than the control itself paints it (it then keeps no frame of its own).
    bool PaintedByRoot();

protected:
    void WndProc(vcl::TMessage& Message) override;
    void CMParentColorChanged(vcl::TMessage& Message) override;

private:
    void UpdateBevel();
    void PaintFrame(const platform::TRegion* Update);

    TQuickBorderStyle FBorderStyle = bsNone;
    int32_t FBevelDepth = 86;
    TBevelColors FBevel;
};

}  // namespace controls
