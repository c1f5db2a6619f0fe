#include "uikit/KitCursors.h"

#include <algorithm>
#include <memory>

#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "platform/Artwork.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"
#include "uikit/TouchTools.h"

namespace uikit {

namespace {

bool Up = false;
bool Pending = false;                // asked for and not built yet
bool Built = false;                  // the slots hold kit shapes
int32_t CursorCX = 0, CursorCY = 0;  // fixed by the first BuildCursor; 0 before
std::unique_ptr<TQuickFont> CursorFont;

// The kit's own slots 200 … 213, then the standard ones from -22 (crSizeAll) to 0 (crDefault).
constexpr char16_t OwnGlyphs[14] = {u'C', u'D', u'E', u'F', 0, u'V', u'm', u'W', u'Q', u'R', u'P', u't', u'u', u'v'};
constexpr char16_t StandardGlyphs[23] = {u'M', u'U', u'R', 0,    u'l', 0, u's', u'J', u'I', u'q', u'n', 0,
                                         u'P', u'G', u'O', u'H', u'N', 0, 0,    u'A', u'Z', 0,    u'Z'};
constexpr int32_t FirstOwnSlot = 200, LastOwnSlot = 213, FirstStandardSlot = -22;

// The layout the glyph is measured and drawn with: from the rectangle's top-left corner, "&" a
// character. The measuring call reports the inked box.
constexpr uint32_t GlyphLayout = fontcache::qtfLiteralAmp;
constexpr uint32_t InkMeasure =
    GlyphLayout | fontcache::qtfReportRect | fontcache::qtfReportInk | fontcache::qtfMeasureOnly;

TQuickFont& SharedCursorFont() {
    if (!CursorFont) {
        CursorFont = std::make_unique<TQuickFont>();
        CursorFont->SetName(std::string(platform::CursorFontFileName));
        CursorFont->Description.CacheOptions |= fontcache::cofGlyphFont;
        CursorFont->SetWeightAspect(1);
        CursorFont->SetHeight(16);
        CursorFont->SetHinting(QFH_Internal);
    }
    return *CursorFont;
}

// Nearest whole number, ties to even (the kit's Round).
int32_t Nearest(double V) { return graphics::Round(V); }

// A box in pixels from the layout's origin.
struct TBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The glyph's inked box, laid out from (0, 0); false when it inks nothing.
bool InkBox(TQuickFont& Font, char16_t Glyph, TBox& Box) {
    Font.EnsureCacheFont();
    if (!Font.CacheFont) return false;
    const char16_t text[2] = {Glyph, 0};
    fontcache::TQFRenderRecord r;
    r.Right = r.Bottom = 1048576;
    r.Text = text;
    r.Flags = InkMeasure;
    r.XSpacing = Font.XSpacing, r.YSpacing = Font.YSpacing, r.MaxXSpacing = Font.MaxXSpacing;
    Font.CacheFont->Render(&r);
    Box = {r.Left, r.Top, r.Right, r.Bottom};
    return Box.Right > Box.Left && Box.Bottom > Box.Top;
}

// Whether the platform's shape under the pointer should be asked for again: the window under it
// picks its cursor anew, from the rebuilt list.
void RefreshShownCursor() {
    const platform::TIntPoint p = platform::GetCursorPos();
    const platform::TWindowHandle w =
        platform::GetCapture() ? platform::GetCapture() : platform::WindowFromPoint(p.X, p.Y);
    if (w)
        platform::SendMessage(w, platform::MsgSetCursor, w,
                              platform::HtClient | (intptr_t(platform::MsgMouseMove) << 16));
}

}  // namespace

char16_t KitCursorGlyph(int32_t Slot) {
    if (Slot >= FirstOwnSlot && Slot <= LastOwnSlot) return OwnGlyphs[Slot - FirstOwnSlot];
    if (Slot == 0) return InputDeviceType != 0 ? u'u' : u'Z';
    if (Slot >= FirstStandardSlot && Slot < 0) return StandardGlyphs[Slot - FirstStandardSlot];
    return 0;
}

int32_t KitCursorSize() { return std::min(CursorCX, CursorCY); }

platform::TCursorHandle BuildCursor(char16_t Glyph, int32_t Slot, uint32_t Colour, TQuickFont* Font) {
    if (CursorCX <= 0 || CursorCY <= 0) {
        CursorCX = platform::GetSystemMetrics(platform::SmCxCursor);
        CursorCY = platform::GetSystemMetrics(platform::SmCyCursor);
        if (CursorsPPISetting > 95) CursorCX = CursorCY = CursorsPPISetting * 32 / 96;
    }
    TQuickFont& font = Font ? *Font : SharedCursorFont();
    const int32_t s = platform::GetCursorShadow() ? 1 : 0;
    font.SetHeight(float(std::clamp(std::min(CursorCX, CursorCY) * 16 / 32, 16, 64)));
    // The outline is the glyph emboldened (Weight 1.25, unfiltered), the fill the glyph as
    // designed (Weight 0, sharpened). The cache grows emboldened strokes away from the baseline
    // and the origin, so the outline is moved back to be centred on the fill, and the picture
    // holds both.
    auto outlineFont = [&font] {
        font.SetWeight(1.25f);
        font.SetFilter(QFF_None);
    };
    auto fillFont = [&font] {
        font.SetWeight(0);
        font.SetFilter(QFF_Sharper);
    };
    TBox fill, outline;
    fillFont();
    if (!InkBox(font, Glyph, fill)) return nullptr;
    outlineFont();
    if (!InkBox(font, Glyph, outline)) outline = fill;
    const int32_t dx = Nearest((fill.Left + fill.Right - outline.Left - outline.Right) / 2);
    const int32_t dy = Nearest((fill.Top + fill.Bottom - outline.Top - outline.Bottom) / 2);
    const double left = std::min(fill.Left, outline.Left + dx), top = std::min(fill.Top, outline.Top + dy);
    const double right = std::max(fill.Right, outline.Right + dx), bottom = std::max(fill.Bottom, outline.Bottom + dy);
    const int32_t x0 = Nearest(0.49999999999999994 - left) + s, y0 = Nearest(0.49999999999999994 - top) + s;
    const int32_t w = Nearest(right + 0.49999999999999994) + x0 + 4 * s;
    const int32_t h = Nearest(bottom + 0.49999999999999994) + y0 + 4 * s;
    const int32_t a = (std::max(w, h) + 15) / 16 * 16;
    if (a <= 0 || a > 1024) return nullptr;  // a font gone wrong; never a huge cursor

    graphics::TDIB* b = graphics::AcquireTempBitmap(a, a, true);
    if (!b) return nullptr;
    struct TGiveBack {
        graphics::TDIB* B;
        ~TGiveBack() { graphics::ReleaseTempBitmap(B); }
    } giveBack{b};
    b->FillRect({0, 0, a, a}, 0);
    const std::u16string text(1, Glyph);
    auto draw = [&](int32_t X, int32_t Y, uint32_t Color, int32_t Alpha) {
        graphics::TRect r{X, Y, a + X - x0, a + Y - y0};
        b->DrawText(&font, text, r, GlyphLayout, Color, Alpha);
    };
    outlineFont();
    if (s) {
        draw(x0 + dx, y0 + dy, 0xFF000000u, 64);
        draw(x0 + dx + 2, y0 + dy + 1, 0xFF000000u, 64);
        b->BoxBlur({0, 0, a, a}, 3, 3, 1, 1);
        b->BoxBlur({0, 0, a, a}, 3, 3, 1, 1);
    }
    draw(x0 + dx, y0 + dy, 0xFF000000u, 256);
    fillFont();
    draw(x0, y0, Colour, 256);
    // The platform takes premultiplied pixels, as the bitmap holds them.
    platform::TPixelSurface surface;
    surface.Bits = b->Bits;
    surface.Width = surface.Height = a;
    surface.Stride = b->Stride;
    surface.BitCount = 32;
    platform::TCursorHandle cursor = platform::CreateCursorFromSurface(surface, x0, y0 + 1);
    if (cursor && Slot != NoCursorSlot && vcl::Screen) vcl::Screen->SetCursors(Slot, cursor);
    return cursor;
}

void BuildKitCursors() {
    if (!Up || !vcl::Screen) return;
    Pending = false;
    Built = true;
    for (int32_t slot = FirstOwnSlot; slot <= LastOwnSlot; ++slot)
        if (const char16_t g = KitCursorGlyph(slot)) BuildCursor(g, slot, 0xFFFFFFFFu, nullptr);
    for (int32_t slot = FirstStandardSlot; slot <= 0; ++slot)
        if (const char16_t g = KitCursorGlyph(slot)) BuildCursor(g, slot, 0xFFFFFFFFu, nullptr);
    RefreshShownCursor();
}

void RequestKitCursors() {
    if (Up) Pending = true;
}

void EnsureKitCursors() {
    if (Pending) BuildKitCursors();
}

bool KitCursorsPending() { return Pending; }

platform::TCursorHandle KitDefaultCursor() {
    return Built && vcl::Screen && KitCursorGlyph(0) ? vcl::Screen->Cursors(0) : nullptr;
}

void RemoveKitCursors() {
    Built = Pending = false;
    if (vcl::Screen) {
        for (int32_t slot = FirstOwnSlot; slot <= LastOwnSlot; ++slot)
            if (KitCursorGlyph(slot)) vcl::Screen->SetCursors(slot, nullptr);
        // The default slot too: a kit shape left there would outlive the unit that made it.
        for (int32_t slot = FirstStandardSlot; slot <= 0; ++slot)
            if (KitCursorGlyph(slot)) vcl::Screen->SetCursors(slot, nullptr);
        RefreshShownCursor();
    }
    CursorFont.reset();
}

void InitKitCursors() {
    if (Up) return;
    Up = true;
    DispMetricsHooks.BuildKitCursors = RequestKitCursors;
    RequestKitCursors();
}

void FinalizeKitCursors() {
    if (!Up) return;
    if (DispMetricsHooks.BuildKitCursors == RequestKitCursors) DispMetricsHooks.BuildKitCursors = nullptr;
    RemoveKitCursors();
    CursorCX = CursorCY = 0;
    Up = false;
}

bool KitCursorsInitialized() { return Up; }

}  // namespace uikit
