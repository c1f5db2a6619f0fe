// Colours, fonts, brushes and the canvas's drawing helpers.
#include "platform/vcl/Graphics.h"

#include "platform/Windows.h"

#include <cmath>
#include <iterator>

namespace vcl {

// Turns toolkit colours into platform values, keeps font and brush state, and draws on a canvas
// through the platform layer. The font setters and both Assign methods fire the change event only
// for a value that differs, so listeners see no empty changes. Canvas drawing runs between
// Changing and Changed, and system colours are resolved only when a fill needs them.
TColor ColorToRGB(TColor Color) {
    if ((uint32_t(Color) & 0xFF000000u) != 0x80000000u) return Color;
    // The classic scheme, by system colour index (0x00BBGGRR).
    static constexpr TColor scheme[] = {0xC8D0D4, 0xA56E3A, 0xD1B499, 0xDBCDBF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000,
                                        0x000000, 0xFFFFFF, 0xC8D0D4, 0xDBCDBF, 0xABABAB, 0x6A240A, 0xFFFFFF, 0xF0F0F0,
                                        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
                                        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0x6A240A, 0xF0F0F0};
    uint32_t index = uint32_t(Color) & 0xFFu;
    // An index past the table gives black; for example clInfoBk, 0x80000018, has index 24 and
    // gives 0xE1FFFF.
    return index < std::size(scheme) ? scheme[index] : clBlack;
}

// Swaps the red and blue bytes and leaves green in place: clRed, 0x0000FF, becomes 0xFF0000.
uint32_t ColorToWindowRGB(TColor Color) {
    uint32_t c = uint32_t(ColorToRGB(Color));
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

void TFont::SetName(const std::string& Value) {
    if (Value == FName) return;
    FName = Value;
    Changed();
}

void TFont::SetHeight(int32_t Value) {
    if (Value == FHeight) return;
    FHeight = Value;
    Changed();
}

int32_t TFont::Size() const { return int32_t(std::lround(-double(FHeight) * 72.0 / PixelsPerInch)); }

// Points become a negative height: size 8 at 96 pixels per inch is 10.67, stored as -11, which
// Size reads back as 8.
void TFont::SetSize(int32_t Value) { SetHeight(-int32_t(std::lround(double(Value) * PixelsPerInch / 72.0))); }

void TFont::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

// Sets the fields directly so that a copy fires one change event, not one per field. PixelsPerInch
// is neither compared nor copied.
void TFont::Assign(const TPersistent* Source) {
    auto f = dynamic_cast<const TFont*>(Source);
    if (!f) return TPersistent::Assign(Source);
    if (*f == *this) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    Changed();
}

void TBrush::Assign(const TPersistent* Source) {
    auto b = dynamic_cast<const TBrush*>(Source);
    if (!b) return TPersistent::Assign(Source);
    SetColor(b->FColor);
}

TCanvas::TCanvas() = default;

void TCanvas::FillRect(const TIntRect& R) {
    RequiredHandle();
    // Leaves before Changing, so a fill that draws nothing fires no events. The handle can still
    // be null here because the base CreateHandle does nothing.
    if (!FHandle || FBrush.Color() == clNone || R.Empty()) return;
    Changing();
    platform::FillSolidRect(FHandle, R, ColorToWindowRGB(FBrush.Color()));
    Changed();
}

void TCanvas::StretchDraw(const TIntRect& R, TGraphic* Graphic) {
    if (!Graphic) return;
    Changing();
    Graphic->Draw(*this, R);
    Changed();
}

void TCanvas::CopyRect(const TIntRect& R, TCanvas& Source, const TIntRect& SourceRect) {
    Changing();
    platform::FlushDrawing();  // the source is only read
    platform::StretchBlit(Handle(), R, Source.Handle(), SourceRect, CopyMode);
    Changed();
}

}  // namespace vcl
