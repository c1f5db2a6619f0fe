#pragma once
// The kit's push buttons and check boxes: windowless, buffered controls on the selector value model
// whose value is the pressed state (0 or 1). TCustomQuickBtn carries the frame style, the glyph
// strip, the caption layout, press and toggle logic, the accelerator key, hover tracking and the
// timed transition ("FX") between the up and down looks; TQuickBtn publishes it as a push button,
// TQuickCheckBox as a check box, TVectorCheckBox draws its check as a vector LED. Owner: the form;
// UI thread, the FX ticks on the shared animation timer.
#include <cstdint>
#include <memory>
#include <string>

#include "controls/CommonQuickControls.h"  // TQuickBorderStyle
#include "controls/QuickSelector.h"
#include "controls/QuickWheel.h"  // TFXWhen, TFXBlink
#include "graphics/DIBmp.h"

namespace controls {

// ---- enumerations (members in stream order) -----------------------------------------------------

enum TTransBtnOption : uint8_t {
    tbDirectClick,
    tbNoRelease,
    tbNoLostFocus,
    tbShowPressed,
    tbShowDisabled,
    tbOnOver,
    tbHasDownGlyph,
    tbHasDisabledGlyph,
    tbHasOnOverGlyph,
    tbAutoOnOverGlyph,
    tbAutoDisabledGlyph,
    tbAutoSize,
    tbBorder,
    tbFocusParent,
    tbTransparent,
    tbOwnPopupProp,
    tbFlatCornersOnPopup,
    tbHiddenAnim,
    tbDownArrow,
    tbHighlight,
    tbCanEdit,
    tbSplitList,
    tbGlyphFromValue,
    tbNoText,
    tbLeftPopupAlign,
    tbTextFillWidth,
    tbTextCenterUpper,
    tbTextCenterGlyph,
    tbTextMidEllipsis,
    tbNoAutoMargins,
    tbTrashGlyph,
    tbLightenCaption
};
using TTransBtnOptions = vcl::TSet<TTransBtnOption>;
enum TTransBtnOption2 : uint8_t { tbStayDown, tbSorted, tbNoTree, tbKeepStateOnPopup };
using TTransBtnOptions2 = vcl::TSet<TTransBtnOption2>;

enum TBtnFrameStyle : uint8_t {
    FS_Bitmap,
    FS_Transparent,
    FS_Classic3D,
    FS_Classic3D2,
    FS_ClassicFlat,
    FS_ClassicFlat2,
    FS_ClassicGradient,
    FS_Raised,
    FS_Engraved,
    FS_Plain,
    FS_FlatBorder,
    FS_Glass,
    FS_Glass2,
    FS_ClassicFlatOld,
    FS_VectorTransparent,
    FS_Sober,
    FS_SoberCombo,
    FS_SoberDarkBottom,
    FS_SoberFlat,
    FS_SoberLight,
    FS_SoberLightFill,
    FS_SoberGlass,
    FS_SoberPlain,
    FS_Pad,
    FS_TitleBar,
    FS_DigiWheel,
    FS_SoberSunken,
    FS_SoberOutline,
    FS_SoberOutlineColor,
    FS_SoberOutlineTransparent,
    FS_SoberOutlineSwitch,
    FS_SoberOutlineFill,
    FS_SoberPlainFadeIn,
    FS_Channel,
    FS_PanelTab,
    FS_DistinctArrow,
    FS_ColorBtn,
    FS_Pad2Color
};
inline constexpr int FS_Count = 38;
enum TTextAlign : uint8_t {
    ttaTopLeft,
    ttaTop,
    ttaTopRight,
    ttaRight,
    ttaBottomRight,
    ttaBottom,
    ttaBottomLeft,
    ttaLeft,
    ttaCenter,
    ttaBitmapLeft,
    ttaBitmapRight,
    ttaBitmapTop,
    ttaBitmapBottom
};
enum TFXType : uint8_t { FX_None, FX_Blend, FX_Color, FX_HRasterBlend };
enum TBtnCornerStyle : uint8_t {
    BC_Square,
    BC_Rounded_Light,
    BC_Rounded_Medium,
    BC_Rounded_Full,
    BC_Rounded_Full_MoreRoom,
    BC_Rounded_Full_H,
    BC_Rounded_Full_V,
    BC_Rounded_Rel_Light,
    BC_Balloon_Light,
    BC_Balloon_Medium,
    BC_Balloon_Full,
    BC_CRT,
    BC_Pad_Soft,
    BC_Pad_Light,
    BC_Pad_Medium,
    BC_Pad_Full,
    BC_Pad_Cut,
    BC_Bulge_H,
    BC_Bulge_V,
    BC_Drop_H,
    BC_Drop_V,
    BC_Bean,
    BC_Bean_H,
    BC_Bean_V,
    BC_Bean_Alt_H,
    BC_Cushion_Light_H,
    BC_Cushion_Medium_H,
    BC_Drop_In_H,
    BC_Arrow_In_H,
    BC_Arrow_In_V,
    BC_Arrow_Out_H,
    BC_Arrow_Out_V,
    BC_Skew_H,
    BC_Skew_V,
    BC_AltSkew_H,
    BC_AltSkew_V,
    BC_SharpSkew_H,
    BC_SharpSkew_V
};
inline constexpr int BC_Count = 38;
enum TQuickBorderStyleExMember : uint8_t {
    bsxSingle,
    bsxDouble,
    bsxDoubleAlt,
    bsxDoubleOutline,
    bsxRoom,
    bsxOpaque,
    bsxColor,
    bsxMiter,
    bsxBlackFill,
    bsxGradient,
    bsxOldRaised,
    bsxOldFlat,
    bsxOldRounded
};
using TQuickBorderStyleEx = vcl::TSet<TQuickBorderStyleExMember>;
enum TPopupAlign : uint8_t { Popup_Right, Popup_Bottom, Popup_Normal, Popup_Left, Popup_Top };
enum TVectorCheckBoxCheckStyle : uint8_t {
    VCS_RoundLed,
    VCS_RoundLed2,
    VCS_Flat,
    VCS_FlatRound,
    VCS_RectangleLed,
    VCS_RectangleLedVert,
    VCS_Dizeda,
    VCS_RoundLed3
};

inline constexpr int32_t FXFull = 12288;  // the FX level of the down look
inline constexpr uint8_t NoAccelKey = 255;
inline constexpr vcl::TColor clWindowColor = vcl::TColor(0xFF000005);

using TGetTextEvent = vcl::TEvent<vcl::TObject*, int32_t /*ThisValue*/, std::string& /*ThisText*/>;
using TBeforePopupEvent = vcl::TEvent<vcl::TObject*, vcl::TPoint& /*P*/>;

// ---- TCustomQuickBtn ----------------------------------------------------------------------------

class TCustomQuickBtn : public TCustomSelector {
public:
    explicit TCustomQuickBtn(vcl::TComponent* AOwner = nullptr);
    ~TCustomQuickBtn() override;

    // ---- state
    bool Down() const { return FDown; }
    virtual void SetDown(bool Value);
    void SetValueEx(int32_t V, bool Notify) override;
    void SetHighVisibility(THighVisibilityMode V) override;
    void Click() override;
    virtual void DrawGlyph(TRect R);
    bool Hot() const { return FHot; }
    int32_t FXLevel() const { return FFXLevel; }
    int32_t PressState() const { return FPressState; }
    // The dialog character: true when it triggered this control (the key is consumed).
    bool DialogChar(char16_t Key, bool Repeat);
    // The first contact of the touch engine's group, when it went down on this control, is
    // replayed as the left button: a down as a press, an up as a release, anything else a move.
    void DoTouch() override;

    // ---- properties
    TTransBtnOptions Options() const { return FOptions; }
    void SetOptions(TTransBtnOptions V);
    TTransBtnOptions2 Options2() const { return FOptions2; }
    void SetOptions2(TTransBtnOptions2 V) { FOptions2 = V; }
    TBtnFrameStyle Style() const { return FStyle; }
    void SetStyle(TBtnFrameStyle V);
    int32_t Spacing() const { return FSpacing; }
    void SetSpacing(int32_t V);
    TTextAlign TextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign V);
    uint8_t AccelKey() const { return FAccelKey; }
    void SetAccelKey(uint8_t V) { FAccelKey = V; }
    TFXType FXType() const { return FFXType; }
    void SetFXType(TFXType V) { FFXType = V; }
    TFXWhen FXWhen() const { return FFXWhen; }
    void SetFXWhen(TFXWhen V) { FFXWhen = V; }
    TFXBlink FXBlink() const { return FFXBlink; }
    void SetFXBlink(TFXBlink V) { FFXBlink = V; }
    uint16_t FXAttack() const { return FFXAttack; }
    void SetFXAttack(int32_t V) { FFXAttack = uint16_t(std::clamp(V, 1, FXFull)); }
    uint16_t FXRelease() const { return FFXRelease; }
    void SetFXRelease(int32_t V) { FFXRelease = uint16_t(std::clamp(V, 1, FXFull)); }
    void SetAllCorners(TBtnCornerStyle V);
    TBtnCornerStyle TopLeftCorner = BC_Square, TopRightCorner = BC_Square, BottomRightCorner = BC_Square,
                    BottomLeftCorner = BC_Square;
    TQuickBorderStyleEx BorderStyleEx{bsxDouble};
    int32_t ExtraColor() const { return FExtraColor; }
    void SetExtraColor(int32_t V);
    TPopupAlign PopupAlign = Popup_Right;
    vcl::TMouseButton PopupButton = vcl::mbRight;
    graphics::TDIB* Glyph() const { return FGlyph.get(); }
    void SetGlyph(const graphics::TDIB* Strip, int32_t NumGlyphs);  // copied; frames side by side
    int32_t GlyphWidth() const { return FGlyphWidth; }
    int32_t GlyphHeight() const { return FGlyphHeight; }
    int32_t DownOffset() const { return FDownOffset; }
    int32_t DisabledOffset() const { return FDisabledOffset; }
    int32_t OverOffset() const { return FOverOffset; }

    vcl::TNotifyEvent OnPaint, OnPaintCaption;
    TGetTextEvent OnGetText;
    TBeforePopupEvent BeforePopup;

    void Paint() override;

protected:
    void Loaded() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void CMMouseEnter(vcl::TMessage& Message) override;
    void CMMouseLeave(vcl::TMessage& Message) override;
    void CMEnabledChanged(vcl::TMessage& Message) override;
    void WMContextMenu(vcl::TMessage& Message) override;
    void CMDialogChar(vcl::TMessage& Message) override;

    void SetHot(bool Hot);
    // Starts an effect towards T; OneShot flips at its end and comes back.
    void StartEffect(bool T, bool OneShot = false);
    void FXTick();
    uikit::TAnimEvent FXEvent() { return uikit::TAnimEvent::Of<&TCustomQuickBtn::FXTick>(this); }
    bool OnScreen() const;
    void UpdateFrameOffsets();
    // The state setter's common part: Value follows, OnGetText recomputes the caption.
    void TakeState(bool Value);
    void SetDownWithValue(bool Value);  // TakeState when the value differs, then the base SetDown
    void PaintFrame(graphics::TDIB& B, TRect& R);
    TRect GlyphRect(const TRect& Content) const;
    void PaintCaption(graphics::TDIB& B, const TRect& Content, const TRect& GlyphR);

    int32_t FSpacing = 2;
    int32_t FExtraColor = 0;
    std::unique_ptr<graphics::TDIB> FGlyph;  // owned: the glyph strip
    int32_t FGlyphWidth = 0, FGlyphHeight = 0;
    int32_t FDownOffset = 1, FDisabledOffset = 0, FOverOffset = 0;
    float FFlash = 0, FPulse = 0;
    uint16_t FFXAttack = 85, FFXRelease = 64;
    int32_t FFXLevel = 0;
    bool FFXTarget = false;
    bool FFXRegistered = false;
    TFXType FFXType = FX_None;
    TFXWhen FFXWhen = FX_OnPress;
    TFXBlink FFXBlink = FX_NoBlink;
    TBtnFrameStyle FStyle = FS_Bitmap;
    TTextAlign FTextAlign = ttaCenter;
    TTransBtnOptions FOptions{tbHasDownGlyph, tbAutoSize};
    TTransBtnOptions2 FOptions2{tbStayDown};
    uint8_t FPressState = 2;
    bool FDown = false;
    uint8_t FAccelKey = NoAccelKey;
    bool FHot = false;
    bool FTogglePending = false;
    bool FTouchPress = false;
};

class TQuickBtn : public TCustomQuickBtn {
public:
    explicit TQuickBtn(vcl::TComponent* AOwner = nullptr) : TCustomQuickBtn(AOwner) {}
    void SetDown(bool Value) override;
    bool StayDown() const { return FOptions2.Contains(tbStayDown); }
    void SetStayDown(bool V) { V ? FOptions2.Include(tbStayDown) : FOptions2.Exclude(tbStayDown); }
};

class TQuickCheckBox : public TCustomQuickBtn {
public:
    explicit TQuickCheckBox(vcl::TComponent* AOwner = nullptr);
    void SetDown(bool Value) override;
    bool Checked() const { return FDown; }
    void SetChecked(bool V) { SetDown(V); }
};

// A check box whose check is a vector lamp drawn for the FX level.
class TVectorCheckBox : public TQuickCheckBox {
public:
    explicit TVectorCheckBox(vcl::TComponent* AOwner = nullptr);
    void DrawGlyph(TRect R) override;
    void ChangeScale(int32_t M, int32_t D) override;

    int32_t CheckSize() const { return FCheckSize; }
    void SetCheckSize(int32_t V);
    TVectorCheckBoxCheckStyle CheckStyle = VCS_RoundLed;
    int32_t CheckOffColor = 0x4B4841;
    int32_t CheckOnColor = 0x2850E8;
    int32_t CheckGlossColor = 0xE0FFFF;
    // The LED's size from CheckSize, else from the height and the quick font as they are now.
    void UpdateCheckSize();
    // The LED's size (TCustomQuickBtn's, measured first where it waits for the font).
    int32_t GlyphWidth();
    int32_t GlyphHeight();
    void Paint() override;

protected:
    void Loaded() override;
    void Resize() override;
    void MeasureCheckSize();

    int32_t FCheckSize = 0;
    // The quick font as it was when the size was last taken from it, and the height then: measured
    // on the first paint, since measuring reads the system's fonts. Null when nothing waits.
    std::unique_ptr<uikit::TQuickFont> FSizeFont;
    int32_t FSizeHeight = 0;
};

// The lamp of VCS_RoundLed at FX level Level, centred in R (pixel indices), onto a 32-bit bitmap.
// Colours are platform colours; ExtraColor clNone picks the ring from the lamp colour.
void PaintRoundLed(graphics::TDIB& B, TRect R, int32_t CheckSize, int32_t Level, int32_t OffColor, int32_t OnColor,
                   int32_t GlossColor, int32_t ExtraColor, float LineWidthF);

}  // namespace controls
