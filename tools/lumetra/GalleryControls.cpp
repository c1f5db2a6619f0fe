// lumetra gallery's page of kit controls: a real form on the headless screen with an editor panel
// (a paint root) holding a tiled wallpaper panel, labels with each option, a control at opacity
// 128 over a coloured sibling and a faded disabled control, beside bordered controls of several
// styles; painted through the kit at 1x and at 2x (the main metrics at 192 pixels per inch) and
// read back from the screen.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "controls/CommonQuickControls.h"
#include "controls/WPControl.h"
#include "graphics/DIBmp.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"

namespace lumetra {

namespace {

using namespace controls;
using graphics::TDIB;

constexpr int32_t PageW = 430, PageH = 250;  // design pixels (96 pixels per inch)

// A swatch: a windowless kit control filling itself in one pixel value.
class TSwatch : public TQuickGraphicControl {
public:
    TSwatch(TWinControl* AParent, TRect R, uint32_t AFill) : TQuickGraphicControl(AParent), Fill(AFill) {
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void Paint() override {
        if (Bitmap())
            Bitmap()->RoundFillRect({0, 0, Width(), Height()}, Height() / 4, Fill, 256, true, true, true, true);
    }
    uint32_t Fill = 0;
};

// A bordered control that fills its client area with its colour (the kit's own paints nothing).
class TFilledBordered : public TQuickBorderedControl {
public:
    using TQuickBorderedControl::TQuickBorderedControl;
    void Paint() override {
        if (Bitmap()) Bitmap()->FillRect(Bitmap()->ClipRect, PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))));
    }
};

// The wallpaper: a framed picture whose corners and edges stay put and whose middle repeats.
std::unique_ptr<TDIB> MakeWallpaper() {
    auto w = std::make_unique<TDIB>(32, 32, 32);
    w->FillRect({0, 0, 32, 32}, 0xFF2A3342);
    for (int32_t i = 8; i < 24; i += 4) w->FillRect({i, 8, i + 2, 24}, 0xFF34405A);
    w->FillRect({0, 0, 32, 4}, 0xFF5A6E8C);
    w->FillRect({0, 28, 32, 32}, 0xFF1A2028);
    w->FillRect({0, 0, 4, 32}, 0xFF4A5A74);
    w->FillRect({28, 0, 32, 32}, 0xFF1E2530);
    return w;
}

TQuickLabel* AddLabel(TWinControl* Parent, TRect R, const std::string& Text, TQuickLabelOptions Options,
                      TAlignment Alignment = taLeftJustify, vcl::TColor Color = 0x503C30,
                      TQuickLabelStyle Style = QL_Square, const char* Font = "P_Normal") {
    auto* l = new TQuickLabel(Parent);
    l->QuickFont().SetName(Font);
    l->QuickFont().SetColor(0xF0E8E0);
    l->SetColor(Color);
    l->SetStyle(Style);
    l->SetOptions(Options);
    l->SetAlignment(Alignment);
    l->SetCaption(Text);
    // Placed after the caption, so that the aligned edge is the one designed.
    l->SetBoundsRect(R);
    l->SetParent(Parent);
    l->AdjustBounds();
    return l;
}

// The page's form; freed before the toolkit goes.
struct TPage {
    std::unique_ptr<vcl::TForm> Form;
    TWPControlForm* Panel = nullptr;
    std::unique_ptr<TDIB> Wallpaper;
};

void BuildPage(TPage& P, int32_t X, int32_t Y) {
    P.Form = std::make_unique<vcl::TForm>();
    P.Form->SetBounds(X, Y, PageW, PageH);
    P.Form->SetColor(0x807060);  // the bordered controls' bevels are shaded from it
    auto* panel = new TWPControlForm(P.Form.get());
    P.Panel = panel;
    panel->SetBoundsRect(vcl::Bounds(0, 0, 300, PageH));
    panel->SetColor(0x53342D);  // the editor's colour
    panel->SetParent(P.Form.get());

    // A wallpaper panel: 32 x 32 picture, 4-pixel fixed edges, tiled over 140 x 90.
    auto* wp = new TWPControl(panel);
    wp->SetBoundsRect(vcl::Bounds(8, 8, 140, 90));
    P.Wallpaper = MakeWallpaper();
    wp->SetWallPaper(P.Wallpaper.get());
    wp->SetBorder({4, 4, 4, 4});
    wp->SetParent(panel);
    AddLabel(wp, vcl::Bounds(10, 10, 64, 16), "wallpaper", {loAutoSize, loTransparent});

    // Labels with each option.
    int32_t y = 106;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "square", {loAutoSize}), y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "rounded", {loAutoSize}, taLeftJustify, 0x805030, QL_Rounded), y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "rounded top", {loAutoSize}, taLeftJustify, 0x308050, QL_RoundedTop),
        y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "rounded bottom", {loAutoSize}, taLeftJustify, 0x305080,
             QL_RoundedBottom),
        y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "subtle", {loAutoSize}, taLeftJustify, 0x606060, QL_RoundedSubtle),
        y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "transparent", {loAutoSize, loTransparent}), y += 20;
    AddLabel(panel, vcl::Bounds(8, y, 64, 16), "show disabled", {loAutoSize, loShowDisabled}, taLeftJustify, 0x907860);
    AddLabel(panel, vcl::Bounds(160, 8, 130, 16), "right aligned", {loAutoWidth}, taRightJustify);
    AddLabel(panel, vcl::Bounds(160, 28, 130, 16), "centred", {loAutoWidth}, taCenter);
    AddLabel(panel, vcl::Bounds(160, 48, 130, 24), "v-centred", {loVCenter}, taLeftJustify, 0x404870);
    AddLabel(panel, vcl::Bounds(160, 76, 70, 34), "word wrap over lines", {loWordWrap}, taLeftJustify, 0x486040);
    AddLabel(panel, vcl::Bounds(236, 76, 56, 16), "end ellipsis text", {loEndEllipsis}, taLeftJustify, 0x604048);

    // Opacity 128 over a coloured sibling, and the faded disabled look.
    new TSwatch(panel, vcl::Bounds(160, 130, 60, 40), 0xFFE04030);
    auto* over = new TSwatch(panel, vcl::Bounds(185, 145, 60, 40), 0xFF30A0E0);
    over->SetPaintAlpha(128);
    AddLabel(panel, vcl::Bounds(160, 190, 64, 16), "opacity 128", {loAutoSize, loTransparent});
    auto* faded = new TSwatch(panel, vcl::Bounds(250, 130, 40, 40), 0xFF60D070);
    faded->SetPaintAlpha(FadePaintAlpha(1));  // where the disabled fade ends
    AddLabel(panel, vcl::Bounds(250, 190, 64, 16), "faded", {loAutoSize, loTransparent});

    // Bordered controls: their own roots, so their frames are the system's non-client paint.
    const TQuickBorderStyle styles[] = {bsSingle, bsDouble, bsFlatSingle, bsFlatDouble, bsBlack};
    const char* names[] = {"single", "double", "flat single", "flat double", "black"};
    for (int32_t i = 0; i < 5; ++i) {
        auto* b = new TFilledBordered(P.Form.get());
        b->SetBoundsRect(vcl::Bounds(312, 8 + i * 46, 110, 38));
        b->SetColor(0x6A5A4C);
        b->SetPaintRoot(true);
        b->SetParent(P.Form.get());
        b->SetBorderStyle(styles[i]);
        AddLabel(b, vcl::Bounds(8, 10, 64, 16), names[i], {loAutoSize, loTransparent});
    }
    P.Form->Show();
}

}  // namespace

void AppendControlsPage(TDIB& Sheet) {
    const bool ownVcl = vcl::Application == nullptr;
    if (ownVcl) vcl::InitVcl();
    const bool ownFonts = !uikit::QuickFontsInitialized();
    if (ownFonts) uikit::InitQuickFonts();
    uikit::InitDispMetrics();
    std::vector<std::unique_ptr<TDIB>> pictures;
    for (int32_t scale : {1, 2}) {
        uikit::Apply(96 * scale, 96, 96, 96 * scale, 96 * scale);
        TPage page;
        BuildPage(page, 0, 0);
        page.Panel->ApplyMainMetrics();
        if (scale != 1) {
            for (int32_t i = 0; i < page.Form->ControlCount(); ++i)
                if (page.Form->Controls(i) != page.Panel) page.Form->Controls(i)->ChangeScale(scale, 1);
            page.Form->SetBounds(0, 0, PageW * scale, PageH * scale);
        }
        vcl::Application->ProcessMessages();
        const platform::headless::TScreenPicture shot =
            platform::headless::ReadScreenRect({0, 0, PageW * scale, PageH * scale});
        TDIB& pic =
            *pictures.emplace_back(std::make_unique<TDIB>(std::max(1, shot.Width), std::max(1, shot.Height), 32));
        for (int32_t y = 0; y < shot.Height; ++y)
            for (int32_t x = 0; x < shot.Width; ++x) pic.SetPixel(x, y, shot.At(x, y));
        page.Form.reset();
        vcl::Application->ProcessMessages();
    }
    uikit::Apply(0, 0, 0, 0, 0);
    if (ownFonts) uikit::FinalizeQuickFonts();
    if (ownVcl) vcl::FinalizeVcl();

    // The page below the sheet: 1x on the left, 2x beside it.
    constexpr int32_t margin = 12;
    const int32_t width = std::max(Sheet.Width, 3 * margin + pictures[0]->Width + pictures[1]->Width);
    const int32_t height = Sheet.Height + margin + std::max(pictures[0]->Height, pictures[1]->Height) + margin;
    TDIB out(width, height, 32, true);
    out.FillRect({0, 0, width, height}, 0xFF15181C, 256);
    Sheet.CopyRect(out, 0, 0, {0, 0, Sheet.Width, Sheet.Height});
    pictures[0]->CopyRect(out, margin, Sheet.Height + margin, {0, 0, pictures[0]->Width, pictures[0]->Height});
    pictures[1]->CopyRect(out, 2 * margin + pictures[0]->Width, Sheet.Height + margin,
                          {0, 0, pictures[1]->Width, pictures[1]->Height});
    Sheet.Assign(&out);
}

}  // namespace lumetra
