// Canvas drawing helpers.
#include "platform/vcl/Graphics.h"

namespace vcl {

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
