#pragma once
// A script for an open kit popup menu: the menu runs its own message loop, and its idle pass runs
// the script's steps, one per pass, so a test drives the menu with injected input and the test
// clock while Popup has not returned. A menu still open when the steps are used up is closed
// (a fault of the test unless it asked for that).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

#include "controls/QuickPopup.h"
#include "platform/vcl/Forms.h"

namespace controls::test {

class TMenuScript {
public:
    // With CloseWhenDone a menu left open after the steps is closed without a failure.
    explicit TMenuScript(bool CloseWhenDone = false) : FCloseWhenDone(CloseWhenDone) {
        vcl::Application->OnIdle = vcl::TIdleEvent::Of<&TMenuScript::Idle>(this);
    }
    ~TMenuScript() {
        if (vcl::Application) vcl::Application->OnIdle = {};
    }
    TMenuScript(const TMenuScript&) = delete;
    TMenuScript& operator=(const TMenuScript&) = delete;

    void Then(std::function<void()> Step) { FSteps.push_back(std::move(Step)); }
    int Passes() const { return FPasses; }  // idle passes with a menu open
    int Closed() const { return FClosed; }  // menus the script closed itself

private:
    void Idle(vcl::TObject*, bool& Done) {
        Done = true;
        if (!TQuickPopupMenu::OpenMenu()) return;
        ++FPasses;
        Done = false;  // the loop comes back at once: a step whose input went nowhere cannot hang it
        if (FSteps.empty()) {
            if (!FCloseWhenDone) ADD_FAILURE() << "the menu is still open after the script";
            ++FClosed;
            TQuickPopupMenu::CloseOpenMenu();
            return;
        }
        auto step = std::move(FSteps.front());
        FSteps.pop_front();
        step();
    }
    std::deque<std::function<void()>> FSteps;
    bool FCloseWhenDone = false;
    int FPasses = 0, FClosed = 0;
};

}  // namespace controls::test
