#pragma once
// Process-wide helpers of the controls kit: key and button state, draining and pumping messages,
// redraw locks, forwarded clicks, the system timer resolution, the window animation setting, file
// and folder queries, and the unit's start-up work (optional entry points, number format, the
// interface font names). User-interface thread only.
#include <cstdint>
#include <string>

#include "platform/Windows.h"
#include "platform/vcl/Controls.h"

namespace controls {

bool IsKeyDown(uint16_t Key);
// The high byte of State kept, the low byte replaced by its bit 7 (pressed) as 0 or 1.
uint16_t ButtonDownFlag(uint16_t State);
// Removes one pending mouse move of Window; a quit request met on the way is put back.
void DrainMouseMoves(platform::TWindowHandle Window);
// Dispatches up to Count pending paint messages of the thread, nothing else. Returns how many.
int32_t PumpPaintMessages(int32_t Count);
// For a shown windowed control: redrawing off / back on and redrawn with RedrawWindow's Flags.
void LockRedraw(vcl::TControl* Control);
void UnlockRedraw(vcl::TControl* Control, uint32_t Flags);
// A mouse move at the cursor's position, in Control's client coordinates.
void SendMouseMoveAtCursor(vcl::TControl* Control);
// Control gets the release of Button at (X, Y) (its client coordinates) and Target the matching
// press at the same screen point, both with the key flags of Shift.
enum TForwardButton { fbLeft, fbRight, fbMiddle, fbExtra };
void ForwardClick(vcl::TControl* Control, vcl::TControl* Target, TForwardButton Button, vcl::TShiftState Shift,
                  int32_t X, int32_t Y);
// Ends the period asked for before (if any); a negative Ms leaves it ended, else asks for Ms
// clamped to the device's range. Shut-down calls it with -1.
void SetTimerResolution(int32_t Ms);
int32_t TimerResolution();  // the period in force, -1 for none
bool QueryWindowAnimation();
void SetWindowAnimation(bool On);
// Whether the file exists; this system shows no error dialogs for absent media, so nothing is
// suppressed.
bool FileExistsQuiet(const std::string& Name);
// The temporary folder ("/tmp/" when none is known) and a special folder by its shell id
// (fallback: the temporary folder), each with a trailing "/".
std::string TempFolder();
inline constexpr int32_t sfDesktop = 0x0000, sfPersonal = 0x0005, sfAppData = 0x001A, sfLocalAppData = 0x001C;
std::string SpecialFolder(int32_t Id);

// ---- start-up state -----------------------------------------------------------------------------

// Optional entry points looked up at start-up; null when the system has none. This platform has
// the layered-window update; it reports no memory status.
using TUpdateLayeredWindowEntry = bool (*)(platform::TWindowHandle, const platform::TIntPoint*,
                                           const platform::TIntPoint*, platform::TDCHandle, platform::TIntPoint,
                                           uint8_t, uint32_t);
extern TUpdateLayeredWindowEntry UpdateLayeredWindowEntry;
extern void* GlobalMemoryStatusExEntry;

// The process's number format, fixed at start-up.
struct TNumberFormat {
    char DecimalSeparator = '.';
    char ThousandSeparator = 0;  // none
};
extern TNumberFormat NumberFormat;

// Interface font names: "Arial" / "Tahoma" / "arial", or "Segoe UI" / "Segoe UI" / "segoeui"
// when that face is installed; without it the interface ellipsis becomes "-".
extern std::string MainFontName, AltFontName, FontFileName;
extern std::u16string InterfaceEllipsis;  // U+22EF by default

// Looks up the entry points, fixes the number format and chooses the font names (after the
// installed-font list is read). FinalizeQuickHelpers ends the timer period asked for.
void InitQuickHelpers();
void FinalizeQuickHelpers();

}  // namespace controls
