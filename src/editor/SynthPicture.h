#pragma once
// The analyser editor's pictures that need no control: the panel's background decoration and the
// spectrum view drawn over the scope's restored background. The form calls them on every resize
// and on every redraw; they only draw into the bitmaps they are given. User-interface thread.
#include <array>
#include <cstdint>

#include <memory>

#include "graphics/DIBmp.h"
#include "uikit/QuickDispMetrics.h"

namespace uikit {
class TQuickFont;
}

namespace editor {

// Makes Wallpaper Width x Height at 32 bits and paints the editor's background into it: the two
// grey bands with their rims and dividing lines, the dark rounded screen with two soft glows, its
// bevel and its outline. Scope is the scope's bounds in the panel; sizes follow Metrics.
void PaintBackground(graphics::TDIB& Wallpaper, int32_t Width, int32_t Height, const graphics::TRect& Scope,
                     const uikit::TDispMetrics& Metrics);

// What one spectrum frame is drawn from: a snapshot of the analyser's numbers, taken once so the
// audio thread cannot change them half-way through the drawing.
struct TSpectrumView {
    std::array<uint32_t, 128> Levels{};              // channel 0 (both merged), 1/4096 of full scale
    std::array<std::array<int32_t, 32>, 2> Peaks{};  // per channel: 0 left or mono, 1 right
    bool ShowPeaks = false;
    bool Stereo = false;
    int32_t Rows = 0;       // H, the picture's rows
    float BandZoom = 0;     // design pixels per band
    float Scale = 1;        // of the editor's display metrics
    int32_t AmpHeight = 0;  // (H x amplification) shr 6
};

inline constexpr uint32_t SpectrumFillColor = 0x546F1B;
inline constexpr int32_t SpectrumFillAlpha = 180;
inline constexpr uint32_t PeakColors[2] = {0x00F00000, 0x000000F0};  // left red, right blue

// First picture column of band I: floor(I x BandZoom x Scale) in single precision.
int32_t BandColumn(int32_t I, float BandZoom, float Scale);
// Row of a level: H - ((AmpHeight x L) shr 12); at or above 0 for levels up to the picture's top,
// negative above it.
int64_t LevelRow(uint32_t Level, int32_t Rows, int32_t AmpHeight);

// The filled curve over bands 0 to 126 and, when asked, the peak polylines (right channel first).
// The picture holds the stored background already.
void DrawSpectrum(graphics::TDIB& Picture, const TSpectrumView& View);

// What lies under the scope: the Scope rectangle of Wallpaper (the panel's background) as a new
// bitmap of the scope's size at 32 bits; nullptr when the scope has no area.
std::unique_ptr<graphics::TDIB> BackgroundUnder(const graphics::TDIB& Wallpaper, const graphics::TRect& Scope);

// The sonogram's history store: a 32-bit bitmap of W x H (2H rows in stereo, the right channel's
// history below the left's) used as rows of bytes, one intensity per picture column. Its first
// picture is a grey fade with the product name in it, until H frames have replaced it. nullptr for
// an empty scope. Font is the editor's scale caption's font (the name is drawn with it).
std::unique_ptr<graphics::TDIB> MakeSonogramBuffer(int32_t W, int32_t H, bool Stereo, uikit::TQuickFont* Font);

// The sonogram view: history rows from Row on (the oldest, at the top) to Row - 1 (the newest, at
// the bottom), each intensity added to the stored background with saturation: as grey in mono,
// the left channel to red and the right to blue in stereo. Columns from Columns on keep what the
// picture held (mono) or show the background (stereo). Picture is the scope's double-height
// picture (24 or 32 bits) with H = Rows shown rows.
void DrawSonogram(graphics::TDIB& Picture, int32_t Rows, const graphics::TDIB& Buffer, int32_t Row, bool Stereo,
                  int32_t Columns);
// The sonogram's drawn columns: floor(127 x BandZoom x Scale), 0 for a zoom that is not a positive number.
int32_t SonogramColumns(float BandZoom, float Scale);

}  // namespace editor
