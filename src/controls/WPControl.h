#pragma once
// The kit's containers: TWPControl, a windowed panel painting a wallpaper (or its colour) behind
// its children, with an optional non-client border; TWPControlForm, the panel as the body of a
// plugin editor (a paint root that forwards keys to the host's window and routes the wheel); and
// the borderless form family TCustomWPForm (its own border, hit testing for moving and sizing,
// size limits, kept on screen, scaling), TUnpaintedWPForm, TWPForm (wallpaper form), TVectorForm
// (vector-styled, with animated focus effects) and TChildVectorForm (its child-window variant).
// Owned by their owners; user-interface thread.
//
// Sections: tiling arithmetic; TWPControl; TWPControlForm; the form family.
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/QuickControls.h"
#include "platform/vcl/Forms.h"

namespace controls {

enum TWPControlOption {
    wpPlainBackground,
    wpNoFlickerSizing,
    wpWheelOnCapture,
    wpSnapChildren,
    wpNoBorderAnimOnShow,
    wpNoFocusAnim,
    wpNoGlass,
    wpNoBlur,
    wpNoMaximizedBorder,
    wpSnapHResize,
    wpSnapVResize,
    wpMovable,
    wpNoMoveFromClient
};
using TWPControlOptions = vcl::TSet<TWPControlOption>;

// ---- tiling arithmetic --------------------------------------------------------------------------

// One band of a tiling along one axis: wallpaper pixels [SrcStart, SrcEnd) placed at Dst.
struct TTileBand {
    int32_t SrcStart = 0, SrcEnd = 0, Dst = 0;
    bool operator==(const TTileBand&) const = default;
};
// The bands that cover a panel extent Extent with a wallpaper extent Size whose first Head and
// last Tail pixels are fixed parts (the rest repeats), up to Limit (the clip's far edge).
std::vector<TTileBand> TileBands(int32_t Extent, int32_t Size, int32_t Head, int32_t Tail, int32_t Limit);
// Tiles Wallpaper over a W x H panel into Target (drawing coordinates of the panel's window
// rectangle moved by -Offset), within Target's clip.
void TileWallpaper(const TDIB& Wallpaper, TDIB& Target, int32_t W, int32_t H, const TRect& Border, TPoint Offset);

// ---- TWPControl ---------------------------------------------------------------------------------

class TWPControl : public TExtraQuickCustomControl {
public:
    explicit TWPControl(vcl::TComponent* AOwner = nullptr);

    graphics::TDIBmp& WallPaper() { return *FWallPaper; }
    void SetWallPaper(const graphics::TDIB* Value);  // copies Value (nullptr empties it)
    const TRect& Border() const { return FBorder; }
    void SetBorder(const TRect& Value);
    const TRect& WindowBorder() const { return FWindowBorder; }
    void SetWindowBorder(const TRect& Value);
    int32_t FillAlpha() const { return FFillAlpha; }
    void SetFillAlpha(int32_t Value);
    TWPControlOptions Options() const { return FOptions; }
    void SetOptions(TWPControlOptions Value) { FOptions = Value; }
    vcl::TNotifyEvent OnPaint, OnMove;

    void Paint() override;
    void ChangeScale(int32_t M, int32_t D) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
    void WndProc(vcl::TMessage& Message) override;
    void WMWindowPosChanged(vcl::TMessage& Message) override;
    bool HasWallPaper() const { return FWallPaper && !FWallPaper->Empty(); }
    void PaintNonClient(const platform::TRegion* Update);
    // Children of the form family that follow this panel's size change (wpSnapChildren).
    void SnapChildren(int32_t NewWidth, int32_t NewHeight);

private:
    void WallPaperChanged(vcl::TObject* Sender) { Invalidate(); }

    std::unique_ptr<graphics::TDIBmp> FWallPaper;  // owned
    TRect FBorder;
    TRect FWindowBorder;
    TPoint FPainterOffset;  // the negated left and top window-border widths, for the painter
    int32_t FFillAlpha = 256;
    TWPControlOptions FOptions;
};

// The global sizing lock: while held, children are not snapped and forms are not kept on screen.
extern int32_t WPSizingLock;

// ---- TWPControlForm -----------------------------------------------------------------------------

class TWPControlForm : public TWPControl {
public:
    explicit TWPControlForm(vcl::TComponent* AOwner = nullptr);
    // Gives the panel and its controls the main display metrics (scaling them from 96 pixels per
    // inch) unless they carry them already.
    void ApplyMainMetrics();
    void ShowInWindow(platform::TWindowHandle ParentWindow);
    void AttachToWindow(platform::TWindowHandle ParentWindow, TWinControl* ParentControl);

protected:
    void WndProc(vcl::TMessage& Message) override;
    void WMKeyDown(vcl::TMessage& Message) override;
    void WMKeyUp(vcl::TMessage& Message) override;
    void WMSysKeyDown(vcl::TMessage& Message) override { WMKeyDown(Message); }
    void WMSysKeyUp(vcl::TMessage& Message) override { WMKeyUp(Message); }

private:
    void ForwardKey(const vcl::TMessage& Message);
    bool FInWheel = false;
};

// ---- the form family ----------------------------------------------------------------------------

class TCustomWPForm : public vcl::TCustomForm {
public:
    explicit TCustomWPForm(vcl::TComponent* AOwner = nullptr);
    ~TCustomWPForm() override;

    TQuickControlCanvasEx& KitCanvas() const { return *static_cast<TQuickControlCanvasEx*>(FCanvas.get()); }
    TDIB* Bitmap() const { return KitCanvas().Bitmap; }
    const TRect& WindowBorder() const { return FWindowBorder; }
    virtual void SetWindowBorder(const TRect& Value);
    TRect NCBorder() const { return HasBorder() ? FWindowBorder : FMaximizedBorder; }
    // Minimum width and height, maximum width and height (Left, Top, Right, Bottom).
    const TRect& MinMax() const { return FMinMax; }
    void SetMinMax(const TRect& Value);  // the maxima capped at ScaleInt(8192)
    void DirectMinMax(const TRect& Value) { FMinMax = Value; }
    // Step (client pixels) to which the client width and height snap while the user sizes.
    TPoint SizingSnap{1, 1};
    TPoint CaptionSize;
    // Reduced to its caption: the height is the top border, CaptionSize.Y and the bottom border,
    // and cannot be sized; the full height comes back when it is cleared.
    bool Captionized() const { return FCaptionized; }
    void SetCaptionized(bool Value);
    bool Maximized() const { return FMaximized; }
    virtual void SetMaximized(bool Value);
    TWPControlOptions Options{wpPlainBackground, wpMovable};
    int32_t SnapDistance = 8;
    bool HasBorder() const { return !FMaximized && !(FHandle && platform::IsIconic(FHandle)); }
    // The hit-test answer for a point relative to the window's top-left.
    intptr_t HitTestAt(int32_t X, int32_t Y);
    // Keeps a window rectangle (parent client or screen coordinates) reachable on screen.
    void KeepReachable(platform::TWindowPos& Pos);
    // While the user moves or sizes the form: the edges that move snap to the work areas' edges
    // (the parent's client area for a child) from inside and to the other forms' outlines from
    // outside, within SnapDistance; a sized client area then snaps to SizingSnap steps within
    // MinMax. Pos is completed first (SwpNoMove / SwpNoSize take the current bounds).
    void SnapPosition(platform::TWindowPos& Pos);
    bool InSizeMove() const { return FInSizeMove; }

    void Paint() override {}
    void ChangeScale(int32_t M, int32_t D) override;

    // The last active form of the family (not owned; cleared when it goes).
    static TCustomWPForm* LastActive;

protected:
    void WndProc(vcl::TMessage& Message) override;
    void WMPaint(vcl::TMessage& Message) override;
    void WMEraseBkgnd(vcl::TMessage& Message) override { Message.Result = 1; }
    void PaintWindow(platform::TDCHandle DC) override;

    TRect FWindowBorder;
    TRect FMaximizedBorder;  // zero unless a descendant sets it
    TRect FMinMax{0, 0, 8192, 8192};
    bool FMaximized = false;

private:
    int32_t CaptionHeight() const;
    // Snaps the client width (SizeX) and height (SizeY) to SizingSnap steps within MinMax.
    void SnapToSteps(platform::TWindowPos& Pos, bool SizeX, bool SizeY, bool LeftMoves, bool TopMoves) const;
    bool FCaptionized = false;
    bool FInSizeMove = false;  // between the system's enter and exit of its move or size loop
    int32_t FFullHeight = 0;   // the height to come back to from the caption
};

// A form of the family without a wallpaper; its caption link mirrors the form's caption text.
class TUnpaintedWPForm : public TCustomWPForm {
public:
    explicit TUnpaintedWPForm(vcl::TComponent* AOwner = nullptr) : TCustomWPForm(AOwner) {}
    vcl::TControl* CaptionLink = nullptr;  // not owned

protected:
    void WndProc(vcl::TMessage& Message) override;
};

// A form painting a wallpaper like the panel's.
class TWPForm : public TCustomWPForm {
public:
    explicit TWPForm(vcl::TComponent* AOwner = nullptr) : TCustomWPForm(AOwner) {}
    graphics::TDIBmp* Bmp = nullptr;  // not owned
    TRect Border;
    void Paint() override;
};

enum TVectorFormStyle : uint8_t { fsSober, fsFlat };

// A vector-styled window: background, frame mixed towards the accent by the focus effect, a
// sizing grip, a fading show overlay; focus, show and caption effects run on the shared
// animation timer. Its pixels per inch stay 96: the kit scales it.
class TVectorForm : public TCustomWPForm {
public:
    explicit TVectorForm(vcl::TComponent* AOwner = nullptr);
    ~TVectorForm() override;

    TVectorFormStyle Style = fsSober;
    vcl::TNotifyEvent OnFocusFX;
    vcl::TNotifyEvent OnPaint;
    // The accent colours (pixel values) derived from the form's colour.
    uint32_t Accent1() const { return FAccent1; }
    uint32_t Accent2() const { return FAccent2; }
    void UpdateAccents();
    // The effects, 0..1, and their targets.
    struct TEffect {
        double Value = 0, Target = 0;
        double Time = 200;    // milliseconds to 1 % of the distance
        bool Step(double K);  // true when it has settled
    };
    TEffect FocusFX, ShowFX, CaptionFX;
    void StepEffects();
    // The glass frame's state: whether it is on and its margins (left, top, right, bottom). The
    // platform's compositor takes them; blur behind the window has no counterpart here, so only
    // its requested state is kept.
    bool GlassEnabled = false;
    TRect GlassMargins;
    bool BlurRequested = false;
    void UpdateGlass(bool Force = false);
    bool IsPopupBase = false;  // set by the popup window base
    double ShadeFactor = 1;

    void Paint() override;

protected:
    void WndProc(vcl::TMessage& Message) override;
    void CMColorChanged(vcl::TMessage& Message) override;

private:
    void StartEffects();
    uint32_t FAccent1 = 0, FAccent2 = 0;
};

// The child-window variant (the base of the popup menu window): a tab stop and a child window.
class TChildVectorForm : public TVectorForm {
public:
    explicit TChildVectorForm(vcl::TComponent* AOwner = nullptr);

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
};

}  // namespace controls
