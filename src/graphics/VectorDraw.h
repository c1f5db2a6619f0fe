#pragma once
// Vector drawing on a bitmap through its attached renderer: the renderer (or a stand-in that
// ignores every call when the DSP library has no renderer), path pieces in the wheels' angles and
// one-call solid fills and strokes. Code in DIBmp_Renderer.cpp. The bitmap's thread.
#include <cstdint>

#include "runtime/dspipp/VectorRenderer.h"

namespace graphics {

class TDIB;
using dspipp::IVectorRenderer;

// The bitmap's renderer, made on first use; without one a renderer whose calls do nothing.
IVectorRenderer& VectorOf(TDIB& Bitmap);
bool HasVectorRenderer(TDIB& Bitmap);

// Path pieces. Angles are the wheels': radians, 0 pointing right and pi/2 up, so the point at
// angle A lies at (CX + R cos A, CY - R sin A). Arcs run from From to To (To < From turns
// clockwise on screen). Every piece but AddWheelArc is a subpath of its own.
void AddWheelArc(IVectorRenderer& V, double CX, double CY, double R, double From,
                 double To);  // joins the current point
void AddSector(IVectorRenderer& V, double CX, double CY, double R, double From, double To);
void AddAnnularSegment(IVectorRenderer& V, double CX, double CY, double InnerRadius, double OuterRadius, double From,
                       double To);
void AddRing(IVectorRenderer& V, double CX, double CY, double InnerRadius, double OuterRadius);
void AddCircularSegment(IVectorRenderer& V, double CX, double CY, double R, double From,
                        double To);  // closed by its chord
void AddRadialLine(IVectorRenderer& V, double CX, double CY, double Angle, double R1, double R2);

// The current path in one solid colour (0xAARRGGBB, its alpha byte counting, at Opacity 0..256).
void FillPath(TDIB& Bitmap, uint32_t Color, int32_t Opacity = 256, int32_t FillRule = dspipp::VR_NonZero);
void StrokePath(TDIB& Bitmap, double Width, uint32_t Color, int32_t Opacity = 256, int32_t Cap = dspipp::VR_ButtCap,
                int32_t Join = dspipp::VR_MiterJoin);

// Library start-up: finds "AggCreateInstance" in the loaded DSP library and installs the bitmap's
// renderer hooks; TruePPI gives the main display metrics' pixels per inch (nullptr: 96). False
// when there is no factory: bitmaps then get no renderer and vector drawing does nothing.
bool InitVectorRenderer(double (*TruePPI)() = nullptr);
// The same with the factory looked up in Module (nullptr: none).
bool InitVectorRendererFrom(void* Module, double (*TruePPI)() = nullptr);
// Before the DSP library unloads: no further renderers are made or called; bitmaps still holding
// one let it go unreleased.
void FinalizeVectorRenderer();

}  // namespace graphics
