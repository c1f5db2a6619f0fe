#pragma once
// The kit's control base: the windowless TQuickGraphicControl, the windowed TQuickWinControl,
// TQuickCustomControl and TExtraQuickCustomControl, their canvas TQuickControlCanvasEx and the
// occlusion list TQuickPaintList. A windowed control flagged pfPaintRoot paints itself and every
// descendant, windowed or not, bottom to top into one off-screen bitmap and copies it to its
// window once; each control paints only what no opaque control above it hides, translucent
// controls are blended over what lies below, and a control that changed repaints only where it is
// still visible. Controls belong to their owners; everything runs on the user-interface thread.
//
// Sections: paint flags; the paint list; the canvas; free operations; TQuickGraphicControl;
// TQuickWinControl; TQuickCustomControl; TExtraQuickCustomControl; fade arithmetic.
// Code: QuickControls_PaintList.cpp (the list and its building), QuickControls_Paint.cpp (painting
// and invalidation), QuickControls.cpp (the classes).
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/DIBmp.h"
#include "platform/Region.h"
#include "platform/vcl/Controls.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"

namespace controls {

using graphics::TDIB;
using platform::TRegion;
using vcl::TControl;
using vcl::TPoint;
using vcl::TRect;
using vcl::TWinControl;

// ---- paint flags --------------------------------------------------------------------------------

inline constexpr uint32_t pfNoFlicker = 0x0001;        // paint through an off-screen bitmap
inline constexpr uint32_t pfClipRects = 0x0002;        // paint once per rectangle of the clip region
inline constexpr uint32_t pfNoCanvasHandle = 0x0004;   // draw only through the bitmap
inline constexpr uint32_t pfTransparent = 0x0008;      // the background shows through
inline constexpr uint32_t pfPaintRoot = 0x0010;        // owns a paint list and paints its descendants
inline constexpr uint32_t pfNoPaint = 0x0020;          // paints nothing itself
inline constexpr uint32_t pfOverlay = 0x0040;          // a root paints itself again above its descendants
inline constexpr uint32_t pfEraseBackground = 0x0080;  // the system may erase the background
inline constexpr uint32_t pfDesignHit = 0x0100;
inline constexpr uint32_t pfSolid = 0x0200;  // takes mouse input
inline constexpr uint32_t pfTouchTarget = 0x0400;
inline constexpr uint32_t pfPreciseHitTest = 0x0800;
inline constexpr uint32_t pfNoScroll = 0x1000;
inline constexpr uint32_t pfHotMargins = 0x2000;

// Invalidate's "whole plane" on both axes.
inline constexpr int32_t PlaneExtent = 2147483647;
inline constexpr TRect WholePlane{-PlaneExtent, -PlaneExtent, PlaneExtent, PlaneExtent};
// The common part of two rectangles (all zeros when empty), and a rectangle moved with its
// edges held within the plane (outside rectangles may reach it).
TRect IntersectRects(const TRect& A, const TRect& B);
TRect MovedRect(TRect R, int32_t DX, int32_t DY);

// ---- the paint list -----------------------------------------------------------------------------

// Entry flags.
inline constexpr int32_t peWindowed = 1;    // a windowed descendant, painted by nesting the root paint
inline constexpr int32_t peWhole = 2;       // always painted whole (a control's own background entry)
inline constexpr int32_t peOverlay = 4;     // overlay pass
inline constexpr int32_t peSeeThrough = 8;  // hides nothing below it

#pragma pack(push, 4)
struct TPaintEntry {
    TControl* Control = nullptr;  // not owned
    TPoint Offset;                // the control's top-left, list owner's coordinates
    TRect Bounds;                 // the visible part's bounding box, list owner's coordinates
    TRegion* Region = nullptr;    // the visible part when it is not just Bounds; owned by the list
    int32_t Flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(TPaintEntry) == 44);

class TPaintCoverage;

// The occlusion list of one windowed kit control under a paint root (or of the root itself),
// owned by the control's canvas. Entries are kept top-most first. User-interface thread.
class TQuickPaintList {
public:
    TQuickPaintList() = default;
    TQuickPaintList(const TQuickPaintList&) = delete;
    TQuickPaintList& operator=(const TQuickPaintList&) = delete;
    ~TQuickPaintList() { Clear(); }

    enum TState : int32_t { plStale = 0, plBuilt = 1 };

    void Clear();  // entries and their regions
    int32_t Count() const { return int32_t(Entries.size()); }
    const TPaintEntry& Items(int32_t Index) const { return Entries[size_t(Index)]; }
    const TPaintEntry* Find(const TControl* Control) const;
    // Appends Control with the part of Remaining within R (list owner's coordinates); subtracts
    // the control's opaque rectangle from Remaining unless Flags has peWindowed or peSeeThrough.
    // False when nothing of R is left uncovered.
    bool Enter(TControl* Control, TPoint Offset, int32_t Flags, const TRect& R, TPaintCoverage& Remaining);
    // Usable for painting and invalidation: not suspended (a stale list is rebuilt by the user).
    bool Usable() const { return SuspendCount == 0; }

    int32_t State = plStale;
    uint16_t SuspendCount = 0;
    std::unique_ptr<TRegion> BaseClip;  // the root's base clip (root only); owned

private:
    std::vector<TPaintEntry> Entries;
};

// Builds the paint list of Root (a paint root) and of every windowed kit control below it.
void BuildPaintList(TWinControl* Root);
// Counts list rebuilds (tests and benchmarks look at it).
int64_t PaintListBuildCount();

// ---- the canvas ---------------------------------------------------------------------------------

// The canvas of every kit control: the bitmap being painted into (not owned), the control's paint
// list (owned, made on first request), a copy of its paint flags and the display metrics in force
// (process-wide, not owned). Owned by its control.
class TQuickControlCanvasEx : public vcl::TControlCanvas {
public:
    TQuickControlCanvasEx();
    TQuickPaintList& PaintList();
    TQuickPaintList* PaintListIfAny() const { return FPaintList.get(); }
    void Bind(TControl* AControl, uint32_t Flags);  // SetControl and the flags' copy

    TDIB* Bitmap = nullptr;  // not owned: the bitmap of the paint under way
    uint32_t PaintFlags = 0;
    uikit::TDispMetrics* DispMetrics = nullptr;  // not owned
    int32_t OverlayPass = 0;                     // bit 0 while the root paints its overlay pass

private:
    std::unique_ptr<TQuickPaintList> FPaintList;
};

// A platform colour (0x00BBGGRR) as an opaque pixel value.
inline uint32_t PixelOfColor(uint32_t PlatformColor) {
    return 0xFF000000u | (PlatformColor & 0xFF) << 16 | (PlatformColor & 0xFF00) | (PlatformColor >> 16 & 0xFF);
}
// Binds DC to Control's kit canvas around its Paint (the device-context paint of a windowed one).
void PaintWithCanvasHandle(TControl* Control, TQuickControlCanvasEx& Canvas, platform::TDCHandle DC);
// Has the window of Control recompute its non-client area.
void FrameChanged(TWinControl* Control);

// The kit canvas of a control, nullptr for a foreign control.
TQuickControlCanvasEx* KitCanvas(const TControl* Control);
// The paint flags of a kit control (0 for a foreign one).
uint32_t PaintFlagsOf(const TControl* Control);
// Hands a raw touch message of a kit window or form to the touch engine, with the kit's touch
// targets (Solid with pfTouchTarget) as the controls that get touch points.
void RouteTouch(vcl::TWinControl* Window, vcl::TMessage& Message);

// ---- free operations ----------------------------------------------------------------------------

// The first control from Control up whose kit canvas has pfPaintRoot; Offset grows by the Left
// and Top of every control passed. Control itself (Offset unchanged) when there is none.
TControl* RootOf(TControl* Control, TPoint& Offset);
void MarkPaintListStale(TControl* Control);
void InvalidateOutside(TControl* Control);
// R in Control's coordinates, handed to the parent cut to the control's outside rectangle.
void InvalidateRect(TControl* Control, TRect R);
// R in Parent's coordinates: invalidates only the part of Control the paint list shows.
void InvalidateControlRect(TWinControl* Parent, TControl* Control, TRect R);
// Paints the whole root of Control into Bitmap with Control's top-left at (X, Y).
void PaintRootToBitmap(TControl* Control, TDIB& Bitmap, int32_t X, int32_t Y);
void SetDispMetrics(TControl* Control, uikit::TDispMetrics* Metrics);
void BeginPaintListChange(TControl* Root);
void EndPaintListChange(TControl* Root);
void CaptureMouse(TControl* Control);
void ReleaseMouse(TControl* Control);
TControl* KitCaptureControl();  // the control CaptureMouse recorded
TControl* KitContextControl();  // the control a right press recorded
// The paint-message handling of a windowed kit control (any windowed control with a kit canvas):
// from the system (DC and Bitmap null), or nested into a root's bitmap.
void PaintRootWindow(TWinControl* Self, platform::TDCHandle DC, TDIB* Bitmap);
// Paints one entry (PaintAlpha applies); the canvas of Control is bound to Bitmap already.
void PaintEntry(TControl* Control, int32_t EntryFlags, TDIB* Bitmap, platform::TDCHandle DC);
// Counts root paints and the pixels they covered (the paint-count tests).
struct TPaintStats {
    int64_t RootPaints = 0;
    int64_t RootPixels = 0;
    int64_t BitmapsMade = 0;
};
TPaintStats& PaintStats();

// The windowless children of a windowed control, bottom to top, and the windowed ones.
std::vector<TControl*> WindowlessChildren(const TWinControl* Parent);
std::vector<TWinControl*> WindowedChildren(const TWinControl* Parent);

// ---- fade arithmetic ----------------------------------------------------------------------------

// One tick of the disabled-look fade: F in -1..1 (sign = direction), K600 and K300 the decay
// factors for 600 and 300 ms. Returns the new level; Done when it reached its end.
float NextFadeLevel(float F, double K600, double K300, bool& Done);
// The opacity of a fade level: 256 - round(|F| x 156), ties to even (100 when fully faded).
int32_t FadePaintAlpha(float F);

// ---- TQuickGraphicControl -----------------------------------------------------------------------

class TQuickGraphicControl : public vcl::TGraphicControl {
public:
    explicit TQuickGraphicControl(vcl::TComponent* AOwner = nullptr);
    ~TQuickGraphicControl() override;

    uint32_t PaintFlags() const { return FPaintFlags; }
    void SetPaintFlags(uint32_t Flags);
    void SetPaintAlpha(int32_t A);
    TQuickControlCanvasEx& KitCanvas() const { return *static_cast<TQuickControlCanvasEx*>(FCanvas.get()); }
    TDIB* Bitmap() const { return KitCanvas().Bitmap; }
    uikit::TDispMetrics* DispMetrics() const { return KitCanvas().DispMetrics; }

    bool NoFlicker() const { return FPaintFlags & pfNoFlicker; }
    void SetNoFlicker(bool V) { SetFlag(pfNoFlicker, V); }
    bool Transparent() const { return FPaintFlags & pfTransparent; }
    void SetTransparent(bool V) { SetFlag(pfTransparent, V); }
    bool Solid() const { return FPaintFlags & pfSolid; }
    void SetSolid(bool V) { SetFlag(pfSolid, V); }
    bool NoScroll() const { return FPaintFlags & pfNoScroll; }
    void SetNoScroll(bool V) { SetFlag(pfNoScroll, V); }
    bool HotMargins() const { return FPaintFlags & pfHotMargins; }
    void SetHotMargins(bool V) { SetFlag(pfHotMargins, V); }

    uikit::TQuickFont* QuickFontIfAny() const { return FQuickFont.get(); }
    uikit::TQuickFont& QuickFont();  // made on first request
    virtual void SetQuickFont(const uikit::TQuickFont& Value);
    void QuickFontChanged(vcl::TObject* Sender);  // the quick font's change notification
    virtual void UpdateClientRect();
    virtual void StepFade();
    // Starts the fade towards the disabled look (true) or back; the buttons call it.
    void StartFade(bool Disabled);
    float FadeLevel() const { return FFadeLevel; }

    TRect GetClientRect() const override { return FClientRect; }
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void Invalidate() override;
    void SetZOrderPosition(int32_t Position) override;
    void SetZOrder(bool TopMost) override;
    void ChangeScale(int32_t M, int32_t D) override;
    void Paint() override {}

protected:
    void Loaded() override;
    void InvalidateControl(bool IsVisible, bool IsOpaque) override;
    void RequestAlign() override;
    void WndProc(vcl::TMessage& Message) override;
    void WMPaint(vcl::TMessage& Message) override;
    void WMRButtonDown(vcl::TMessage& Message) override;
    void WMContextMenu(vcl::TMessage& Message) override;
    void CMHitTest(vcl::TMessage& Message) override;
    void CMDesignHitTest(vcl::TMessage& Message) override;
    void CMVisibleChanged(vcl::TMessage& Message) override;
    void CMParentFontChanged(vcl::TMessage& Message) override;
    void SetFlag(uint32_t Flag, bool On) { SetPaintFlags(On ? FPaintFlags | Flag : FPaintFlags & ~Flag); }

    uint32_t FPaintFlags = pfSolid | pfTouchTarget;
    float FFadeLevel = 0;
    TRect FClientRect;
    std::unique_ptr<uikit::TQuickFont> FQuickFont;  // owned; made on demand
};

// ---- TQuickWinControl ---------------------------------------------------------------------------

class TQuickWinControl : public vcl::TWinControl {
public:
    explicit TQuickWinControl(vcl::TComponent* AOwner = nullptr);
    ~TQuickWinControl() override;

    uint32_t PaintFlags() const { return FPaintFlags; }
    virtual void SetPaintFlags(uint32_t Flags);
    virtual void UpdateWindowStyle();
    void SetPaintAlpha(int32_t A);
    uikit::TQuickFont* QuickFontIfAny() const { return FQuickFont.get(); }
    uikit::TQuickFont& QuickFont();
    virtual void SetQuickFont(const uikit::TQuickFont& Value);
    void QuickFontChanged(vcl::TObject* Sender);

    bool NoFlicker() const { return FPaintFlags & pfNoFlicker; }
    void SetNoFlicker(bool V) { SetFlag(pfNoFlicker, V); }
    bool Transparent() const { return FPaintFlags & pfTransparent; }
    void SetTransparent(bool V) { SetFlag(pfTransparent, V); }
    bool Solid() const { return FPaintFlags & pfSolid; }
    void SetSolid(bool V) { SetFlag(pfSolid, V); }
    bool NoScroll() const { return FPaintFlags & pfNoScroll; }
    void SetNoScroll(bool V) { SetFlag(pfNoScroll, V); }
    // Makes this control a paint root (with NoFlicker) or not (NoFlicker stays).
    void SetPaintRoot(bool On);

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void Invalidate() override;
    void Update() override;
    void SetZOrderPosition(int32_t Position) override;
    void SetZOrder(bool TopMost) override;
    void ChangeScale(int32_t M, int32_t D) override;

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void CreateWnd() override;
    void Loaded() override;
    void AlignControls(TControl* AControl, TRect& Rect) override;
    TRect GetContentExtent() override;
    void WndProc(vcl::TMessage& Message) override;
    void WMPaint(vcl::TMessage& Message) override;
    void WMEraseBkgnd(vcl::TMessage& Message) override;
    void WMNCHitTest(vcl::TMessage& Message) override;
    void WMSetCursor(vcl::TMessage& Message) override;
    void WMCaptureChanged(vcl::TMessage& Message) override;
    void WMWindowPosChanged(vcl::TMessage& Message) override;
    void CMVisibleChanged(vcl::TMessage& Message) override;
    void CMControlChange(vcl::TMessage& Message) override;
    void CMParentFontChanged(vcl::TMessage& Message) override;
    void InvalidateControl(bool IsVisible, bool IsOpaque) override;
    void SetFlag(uint32_t Flag, bool On) { SetPaintFlags(On ? FPaintFlags | Flag : FPaintFlags & ~Flag); }

    uint32_t FPaintFlags = pfSolid;
    std::unique_ptr<uikit::TQuickFont> FQuickFont;  // owned; made on demand
    float FFadeLevel = 0;
};

// ---- TQuickCustomControl ------------------------------------------------------------------------

class TQuickCustomControl : public TQuickWinControl {
public:
    explicit TQuickCustomControl(vcl::TComponent* AOwner = nullptr);
    TQuickControlCanvasEx& KitCanvas() const { return *static_cast<TQuickControlCanvasEx*>(FCanvas.get()); }
    TDIB* Bitmap() const { return KitCanvas().Bitmap; }
    uikit::TDispMetrics* DispMetrics() const { return KitCanvas().DispMetrics; }
    void Paint() override {}
    void SetPaintFlags(uint32_t Flags) override;
    virtual void StepFade();
    void StartFade(bool Disabled);
    float FadeLevel() const { return FFadeLevel; }

protected:
    void PaintWindow(platform::TDCHandle DC) override;
};

// ---- TExtraQuickCustomControl -------------------------------------------------------------------

using TOnDropFilesEvent = vcl::TEvent<vcl::TObject*, vcl::TStringList& /*FileList*/, TPoint /*DropPoint*/>;

class TExtraQuickCustomControl : public TQuickCustomControl {
public:
    explicit TExtraQuickCustomControl(vcl::TComponent* AOwner = nullptr) : TQuickCustomControl(AOwner) {}
    const TOnDropFilesEvent& OnDropFiles() const { return FOnDropFiles; }
    void SetOnDropFiles(TOnDropFilesEvent Value);

protected:
    void CreateWnd() override;
    void WndProc(vcl::TMessage& Message) override;

private:
    TOnDropFilesEvent FOnDropFiles;
};

}  // namespace controls
