#pragma once
// Inside the platform library: the blit core the backends' device contexts draw with.
#include "platform/Graphics.h"

namespace platform {

bool KnownRop(uint32_t Rop);
// Dst in device pixels of Target, optionally limited by Clip (device pixels too); the nearest
// source pixel of each destination pixel's centre.
void BlitSurface(const TPixelSurface& Target, TIntRect Dst, const TPixelSurface& Source, TIntRect Src, uint32_t Rop,
                 const TRegion* Clip);

}  // namespace platform
