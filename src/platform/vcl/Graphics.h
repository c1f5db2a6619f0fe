#pragma once
// The toolkit's drawing surface and picture base: colours, the platform font and brush, TCanvas
// (wraps a device context, not owned: the object that made the context binds and unbinds it, with
// the copy mode blits use, a font and a brush), and TGraphic, the base of picture objects that
// draw themselves on a canvas and load from and save to files. User-interface thread.
#include <cstdint>
#include <string>

#include "platform/Graphics.h"
#include "platform/vcl/Classes.h"

namespace vcl {

using platform::TIntRect;

// Platform colour 0x00BBGGRR; values with the top byte 0x80 name a system colour by its index.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clLime = 0x00FF00, clBlue = 0xFF0000,
                        clGray = 0x808080, clSilver = 0xC0C0C0;
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor clScrollBar = TColor(0x80000000), clBackground = TColor(0x80000001),
                        clMenu = TColor(0x80000004), clWindow = TColor(0x80000005), clWindowFrame = TColor(0x80000006),
                        clMenuText = TColor(0x80000007), clWindowText = TColor(0x80000008),
                        clHighlight = TColor(0x8000000D), clHighlightText = TColor(0x8000000E),
                        clBtnFace = TColor(0x8000000F), clBtnShadow = TColor(0x80000010),
                        clGrayText = TColor(0x80000011), clBtnText = TColor(0x80000012),
                        clBtnHighlight = TColor(0x80000014), clInfoText = TColor(0x80000017),
                        clInfoBk = TColor(0x80000018);
// A system colour turned into its value (the platform's classic default scheme); other colours
// unchanged. clNone and clDefault stay as they are.
TColor ColorToRGB(TColor Color);
// The window system's 0x00RRGGBB of a colour (system colours resolved), for its fills.
uint32_t ColorToWindowRGB(TColor Color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// The platform font as controls and forms describe it. A negative Height is the character height
// in pixels, a positive one the cell height; Size is in points at PixelsPerInch (96 unless a form
// says otherwise): Size = -Height * 72 / PixelsPerInch, rounded.
class TFont : public TPersistent {
public:
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value);
    int32_t Size() const;
    void SetSize(int32_t Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    int32_t PixelsPerInch = 96;
    void Assign(const TPersistent* Source) override;
    bool operator==(const TFont& B) const {
        return FName == B.FName && FHeight == B.FHeight && FColor == B.FColor && FStyle == B.FStyle;
    }
    TNotifyEvent OnChange;

private:
    void Changed() { OnChange(this); }
    std::string FName = "Tahoma";
    int32_t FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
};

// The fill of a canvas; clNone fills nothing.
class TBrush : public TPersistent {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) {
        if (Value == FColor) return;
        FColor = Value;
        OnChange(this);
    }
    void Assign(const TPersistent* Source) override;
    TNotifyEvent OnChange;

private:
    TColor FColor = clWhite;
};

class TCanvas : public TPersistent {
public:
    TCanvas();
    platform::TDCHandle Handle() const { return FHandle; }
    void SetHandle(platform::TDCHandle Value) { FHandle = Value; }
    bool HandleAllocated() const { return FHandle != nullptr; }
    TFont& Font() { return FFont; }
    TBrush& Brush() { return FBrush; }
    uint32_t CopyMode = platform::SRCCOPY;
    // Fired before and after drawing through the canvas changes the surface.
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;
    void Changing() { OnChanging(this); }
    void Changed() { OnChange(this); }

    // Draws Graphic stretched into R (calls Graphic.Draw between Changing and Changed).
    void StretchDraw(const TIntRect& R, class TGraphic* Graphic);
    // Copies Source's SourceRect into R with CopyMode.
    void CopyRect(const TIntRect& R, TCanvas& Source, const TIntRect& SourceRect);
    // Fills R (logical coordinates, within the context's clip) with the brush colour.
    void FillRect(const TIntRect& R);

protected:
    // Canvases that make their context on demand (the control canvas) override this.
    virtual void CreateHandle() {}
    void RequiredHandle() {
        if (!FHandle) CreateHandle();
    }

private:
    platform::TDCHandle FHandle = nullptr;
    TFont FFont;
    TBrush FBrush;
};

// Raised for a picture that cannot be read ("DIB is invalid" and the like).
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TGraphic : public TPersistent {
public:
    virtual void Draw(TCanvas& ACanvas, const TIntRect& Rect) = 0;
    virtual bool Empty() const = 0;
    // The Width and Height properties (subclasses keep fields of those names).
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual void SetHeight(int32_t Value) = 0;
    virtual platform::TPaletteHandle Palette() { return nullptr; }
    virtual void SetPalette(platform::TPaletteHandle Value) {}
    virtual void LoadFromFile(const std::string& FileName) = 0;
    virtual void SaveToFile(const std::string& FileName) = 0;
    TNotifyEvent OnChange;

protected:
    virtual void Changed() { OnChange(this); }
};

}  // namespace vcl
