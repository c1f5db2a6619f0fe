#pragma once
// The tool's part of a host's start-up: the registry seeded from its file, the plugin library
// started, and the run-time libraries a command cannot do without checked, so that a missing one
// is an error naming it and the folders searched rather than a run of zeros or blank pictures.
namespace lumetra {

enum TNeeds : unsigned {
    NeedsNothing = 0,
    NeedsDSP = 1,        // the analysis: without it the plugin passes audio through unanalysed
    NeedsFontCache = 2,  // glyphs: without it text draws nothing
};

// Once per process, before anything the plugin library provides is used; throws EUsage naming a
// missing library (checked before start-up, so the plugin's own report of it never shows).
void StartHost(unsigned Needs);
// For a command that learns what it needs after start-up (a scene with text).
void RequireLibraries(unsigned Needs);
void StopHost();

}  // namespace lumetra
