#pragma once
// The toolkit's drawing surface and picture base: TCanvas wraps a device context (not owned: the
// object that made the context binds and unbinds it) with the copy mode blits use; TGraphic is the
// base of picture objects that draw themselves on a canvas and load from and save to files.
// User-interface thread.
#include <cstdint>
#include <string>

#include "platform/Graphics.h"
#include "platform/vcl/Classes.h"

namespace vcl {

using platform::TIntRect;

class TCanvas : public TPersistent {
public:
    platform::TDCHandle Handle() const { return FHandle; }
    void SetHandle(platform::TDCHandle Value) { FHandle = Value; }
    bool HandleAllocated() const { return FHandle != nullptr; }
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

private:
    platform::TDCHandle FHandle = nullptr;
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
