// The analyser's editor as a host shows it: its pictures after a known signal, the controls
// driven by injected input, the output mode's message, the panel's parenting and the sizes a host
// may impose.
#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "EditorFixture.h"
#include "controls/QuickControls.h"
#include "graphics/DIBmp.h"
#include "support/Golden.h"

namespace {

using namespace editortest;
using namespace analyser;
using testsupport::TGoldenKind;

// ---- pictures

struct TPictureCase {
    int Scale;
    int32_t Mode;  // 0 spectrum, 1 sonogram
    bool Stereo;
    const char* Name;
};

class EditorPicture : public EditorTest, public ::testing::WithParamInterface<TPictureCase> {};

// The layout at 1x and 2x: the screen with its glows and bevel on the left, the switches, the
// mode selector, the wheels and their captions on the right; the view after 2 s of two tones.
TEST_P(EditorPicture, AfterAKnownSignal) {
    const TPictureCase& c = GetParam();
    Start(c.Scale);
    if (c.Stereo) ClickOn(Form().StereoBtn);
    Plug->Param(0, c.Mode, apStore | apMoveControl);
    Tick();
    ASSERT_EQ(P().OutputMode.load(), c.Mode);
    Play(TwoTones(2.0));
    Tick(2);
    testsupport::ExpectMatchesGolden(Picture(), "editor", c.Name, TGoldenKind::Text);
}

INSTANTIATE_TEST_SUITE_P(Views, EditorPicture,
                         ::testing::Values(TPictureCase{1, 0, false, "spectrum-1x"},
                                           TPictureCase{2, 0, false, "spectrum-2x"},
                                           TPictureCase{1, 1, false, "sonogram-1x"},
                                           TPictureCase{2, 1, false, "sonogram-2x"},
                                           TPictureCase{1, 1, true, "sonogram-stereo-1x"}));

}  // namespace
