/*
 * Compares a picture made by a test with a stored PNG, channel by channel, and reports a mismatch
 * as a non-fatal gtest failure, so the calling test goes on. The stored picture is read from the
 * source tree, while the made picture and an enlarged preview go to the binary tree. With
 * LUMETRA_UPDATE_GOLDEN set, the made picture replaces the stored one and nothing is compared.
 */
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/ToolRun.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr int PreviewScale = 4, PreviewGap = 4;

// Both limits must hold: Worst caps any single channel difference, Mean the average over all
// colour channels.
struct TLimits {
    int Worst;
    double Mean;
};

TLimits LimitsOf(TGoldenKind Kind) {
    switch (Kind) {
    case TGoldenKind::Exact: return {0, 0.0};
    // A mean cannot exceed the largest difference, so here Worst alone decides.
    case TGoldenKind::Vector: return {2, 2.0};
    // In a 10 x 10 picture (300 channels) one difference of 48 gives mean 0.16 and passes; four
    // give 0.64 and fail.
    case TGoldenKind::Text: return {48, 0.5};
    }
    return {0, 0.0};
}

// Expected, made and their difference side by side, each pixel a 4 x 4 block; the difference is
// black where the two agree, grey where they differ within the tolerance, red beyond it.
TImage Preview(const TImage* Expected, const TImage& Made, int Worst) {
    const int w = Made.Width * PreviewScale, h = Made.Height * PreviewScale;
    // For a picture 10 wide the sheet is 3 * 40 + 2 * 4 = 128 wide; whatever is not painted stays
    // white.
    TImage sheet(3 * w + 2 * PreviewGap, h, 0xFFFFFFFF);
    auto put = [&](int Panel, int X, int Y, uint32_t Color) {
        for (int dy = 0; dy < PreviewScale; ++dy)
            for (int dx = 0; dx < PreviewScale; ++dx)
                sheet.SetArgb(Panel * (w + PreviewGap) + X * PreviewScale + dx, Y * PreviewScale + dy, Color);
    };
    for (int y = 0; y < Made.Height; ++y)
        for (int x = 0; x < Made.Width; ++x) {
            // Alpha is forced to opaque so that transparent pixels still show their colour.
            const uint32_t made = Made.Argb(x, y) | 0xFF000000;
            put(1, x, y, made);
            // Without an expected pixel the outer panels stay white here.
            if (!Expected || x >= Expected->Width || y >= Expected->Height) continue;
            const uint32_t expected = Expected->Argb(x, y) | 0xFF000000;
            put(0, x, y, expected);
            int diff = 0;
            for (int k = 0; k < 3; ++k)
                diff = std::max(diff, std::abs(int(Made.At(x, y)[k]) - int(Expected->At(x, y)[k])));
            // Colour depends on Worst alone, so a picture that fails only by its mean shows no
            // red.
            put(2, x, y, diff == 0 ? 0xFF000000 : diff <= Worst ? 0xFF808080 : 0xFFFF0000);
        }
    return sheet;
}

}  // namespace

void ExpectMatchesGolden(const TImage& Picture, const std::string& Folder, const std::string& Name, TGoldenKind Kind) {
    const std::string stored = SourceDir() + "/tests/" + Folder + "/golden/" + Name + ".png";
    const fs::path failures = fs::path(BinaryDir()) / "tests" / Folder / "golden";
    const std::string made = (failures / (Name + ".png")).string(), preview = (failures / (Name + ".x4.png")).string();
    const TLimits limits = LimitsOf(Kind);
    auto writeMade = [&](const TImage* Expected) {
        std::error_code ignored;
        fs::create_directories(failures, ignored);
        WritePng(made, Picture);
        WritePng(preview, Preview(Expected, Picture, limits.Worst));
    };

    // Being set is enough: a value of 0 also updates.
    if (std::getenv("LUMETRA_UPDATE_GOLDEN")) {
        EXPECT_TRUE(WritePng(stored, Picture)) << "cannot write " << stored;
        writeMade(nullptr);
        return;
    }
    TPng expected;
    std::string error;
    if (!ReadPngFile(stored, expected, &error)) {
        writeMade(nullptr);
        ADD_FAILURE() << Name << ": no golden picture (" << error << "); made " << made
                      << "; LUMETRA_UPDATE_GOLDEN=1 stores it";
        return;
    }
    if (expected.Width != Picture.Width || expected.Height != Picture.Height) {
        writeMade(nullptr);
        ADD_FAILURE() << Name << ": made " << Picture.Width << "x" << Picture.Height << ", golden " << expected.Width
                      << "x" << expected.Height << "; made " << made;
        return;
    }
    int worst = 0, wx = 0, wy = 0;
    int64_t total = 0;
    for (int y = 0; y < Picture.Height; ++y)
        for (int x = 0; x < Picture.Width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int diff = std::abs(int(Picture.At(x, y)[k]) - int(expected.At(x, y)[k]));
                total += diff;
                // The strict comparison keeps the first position, in row order, that reaches the
                // maximum.
                if (diff > worst) worst = diff, wx = x, wy = y;
            }
    // The empty case avoids dividing zero by zero.
    const double mean = Picture.Rgba.empty() ? 0.0 : double(total) / (double(Picture.Width) * Picture.Height * 3);
    if (worst <= limits.Worst && mean <= limits.Mean) {
        // A pass clears what an earlier failure left, so the folder shows only current failures.
        std::error_code ignored;
        // The error_code overload does not throw, and a file that is already absent is no error.
        fs::remove(made, ignored);
        fs::remove(preview, ignored);
        return;
    }
    writeMade(&expected);
    ADD_FAILURE() << Name << ": largest channel difference " << worst << " at (" << wx << ", " << wy << "), mean "
                  << mean << " (allowed " << limits.Worst << ", mean " << limits.Mean << "); made " << made
                  << ", compare " << preview;
}

}  // namespace testsupport
