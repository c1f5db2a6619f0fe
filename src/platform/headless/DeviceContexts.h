#pragma once
// Inside the headless backend: what the window system does with device contexts and surface
// sections (Graphics.cpp holds both). A window context draws into its top-level window's surface
// section: device pixel (0, 0) is surface pixel (DeviceX, DeviceY), and nothing lands outside the
// system region (device coordinates). The window system re-targets its contexts whenever the
// geometry changes and detaches them when the window goes (they then draw nothing).
#include "platform/Graphics.h"
#include "platform/Windows.h"

namespace platform::ws {

struct TWindowTarget {
    TSectionHandle Surface = nullptr;  // nullptr: draws nothing
    int32_t DeviceX = 0, DeviceY = 0;
    TRegion System;          // device coordinates
    TIntPoint ScreenOrigin;  // device (0, 0) on the screen
};

// A window context (counted among the live graphics objects) for Window's client area or, with
// Whole, the whole window. PaintArea, when given, limits the system region for good (BeginPaint's
// context).
TDCHandle NewWindowDC(TWindowHandle Window, bool Whole, const TRegion* PaintArea);
bool IsWindowDC(TDCHandle DC);
TWindowHandle WindowDCWindow(TDCHandle DC);
bool WindowDCWhole(TDCHandle DC);
const TRegion* WindowDCPaintArea(TDCHandle DC);
void SetWindowDCTarget(TDCHandle DC, const TWindowTarget& Target);
void DetachWindowDC(TDCHandle DC);  // the window went
void FreeWindowDC(TDCHandle DC);

// 32-bit top-down sections for window surfaces, zero-filled, outside the live-object count. A
// surface freed while a direct drawing holds it goes when the drawing ends (EndDirectDraw).
TSectionHandle NewSurfaceSection(int32_t Width, int32_t Height);
void FreeSurfaceSection(TSectionHandle Section);

}  // namespace platform::ws
