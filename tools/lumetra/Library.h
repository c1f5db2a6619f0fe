#pragma once
// The tool's part of a host's start-up: the registry seeded from its file, the plugin library
// started, and the run-time libraries a command cannot do without checked, so that a missing one
// is an error naming it and the folders searched rather than a run of zeros or blank pictures.
#include <cstdint>

namespace lumetra {

enum TNeeds : unsigned {
    NeedsNothing = 0,
    NeedsDSP = 1,         // the analysis: without it the plugin passes audio through unanalysed
    NeedsFontCache = 2,   // glyphs: without it text draws nothing
    NeedsHostScreen = 4,  // the deterministic clock and timers and the host's screen (see StartHost)
};

// Once per process, before anything the plugin library provides is used; throws EUsage naming a
// missing library (checked before start-up, so the plugin's own report of it never shows).
// With NeedsHostScreen the deterministic clock and timer queue are put in force first and the
// headless screen is set for Scale: 96 x Scale pixels per inch (logical and the monitor's raw
// resolution), a desktop of 1920 x 1080 x Scale at 60 Hz.
void StartHost(unsigned Needs, double Scale = 1);
// For a command that learns what it needs after start-up (a scene with text).
void RequireLibraries(unsigned Needs);
void StopHost();

// The host's time: a clock that moves only when the tool says so, and the timer queue whose
// timers (the kit's animation pulse among them) fire as it moves. In milliseconds since start-up.
int64_t HostNowMs();
// Moves the clock on by Ms, a millisecond at a time, running the user-interface thread's messages
// and its idle pass after each step, so that timers and animation ticks fall as in real time.
void AdvanceHostClock(int64_t Ms);
// Runs the user-interface thread's pending messages and its idle pass, taking no clock time.
void PumpHost();

}  // namespace lumetra
