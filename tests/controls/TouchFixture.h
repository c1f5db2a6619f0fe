#pragma once
// The kit root with the editor's touch controls: wheels and a check box whose events a sink
// counts.
#include <gtest/gtest.h>

#include "KitFixture.h"
#include "controls/MyTransBtn.h"
#include "controls/VectorWheel.h"

namespace controls::test {

using TTouchSink = TEventSink;

class TouchKitTest : public ScaledKitTest {
protected:
    // The editor's amplification wheel at (Left, 40): MoveSpeed 16, 0 … 128, at 64 with default 64.
    TVectorWheel* MakeWheel(int32_t Left = 40) {
        TVectorWheel* w = MakeEditorWheel(16, Left);
        w->OnChange = vcl::TNotifyEvent::Of<&TTouchSink::Change>(&Sink);
        w->OnRelease = vcl::TNotifyEvent::Of<&TTouchSink::Release>(&Sink);
        Pump();
        return w;
    }
    // The editor's switch at (20, Top), 80 wide.
    TVectorCheckBox* MakeCheckBox(TTransBtnOptions Options, int32_t Top = 20, int32_t Height = 10) {
        auto* c = new TVectorCheckBox(Form);
        c->SetParent(Root);
        c->SetBounds(20, Top, 80, Height);
        c->SetOptions(Options);
        c->SetStyle(FS_Transparent);
        c->SetFXType(FX_Blend);
        c->SetCaption("STEREO");
        c->OnClick = vcl::TNotifyEvent::Of<&TTouchSink::Clicked>(&Sink);
        Pump();
        return c;
    }
    TTouchSink Sink;
};

}  // namespace controls::test
