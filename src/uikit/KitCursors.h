#pragma once
// The kit's cursors: every standard cursor slot of the screen's cursor list that the kit has a
// shape for, and fourteen slots of its own (200 to 213), drawn from the cursor glyph font
// "OWCursors.owfont" (white on a black outline, with the system's cursor shadow when it is on)
// at the size the shared settings ask for ("Cursors PPI", else the system's cursor size). The
// default cursor's glyph follows the input device type. Controls show them through their Cursor
// (the screen's list). User-interface thread only.
#include <cstdint>

#include "platform/Windows.h"

namespace uikit {

class TQuickFont;

// The slot argument of BuildCursor that puts the cursor into no slot.
inline constexpr int32_t NoCursorSlot = 2147483647;

// The glyph the kit draws for Slot (0 for a slot it leaves to the platform); slot 0 follows the
// input device type.
char16_t KitCursorGlyph(int32_t Slot);

// One cursor of Glyph in Colour (a pixel value; 0xFFFFFFFF white) with Font, or the shared cursor
// font when Font is null; put into the screen's cursor list at Slot unless it is NoCursorSlot.
// The cursor size is fixed by the first call of the unit's life. Null when the shape is empty.
platform::TCursorHandle BuildCursor(char16_t Glyph, int32_t Slot, uint32_t Colour, TQuickFont* Font);
// Every kit cursor: slots 200 to 213, then -22 to 0, those without a glyph skipped. Nothing
// before InitKitCursors or without the toolkit's screen.
void BuildKitCursors();
// Drawing the cursors reads the system's fonts, which a host loading the plugin must not wait
// for: the unit's start and the display-metrics start only ask for them, and the first cursor
// query of a kit window (EnsureKitCursors) builds them.
void RequestKitCursors();
void EnsureKitCursors();
bool KitCursorsPending();
// The kit's default cursor (slot 0) once built, else null (the platform's arrow stays).
platform::TCursorHandle KitDefaultCursor();
// Gives the slots back to the platform and frees the cursor font.
void RemoveKitCursors();
// The size fixed by the first BuildCursor (0 before it).
int32_t KitCursorSize();

// Unit start: asks for the cursors (and lets the display-metrics unit ask at its start).
// Needs the toolkit and the fonts unit. The end removes them and forgets the size.
void InitKitCursors();
void FinalizeKitCursors();
bool KitCursorsInitialized();

}  // namespace uikit
