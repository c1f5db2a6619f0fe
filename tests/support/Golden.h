#pragma once
// Golden pictures: a picture a test made, compared with the reviewed one stored at
// tests/<Folder>/golden/<Name>.png. Colour channels only: golden pictures are opaque.
//
// Each kind of picture has one tolerance, for what may rightly differ between machines:
//   Exact   our own integer rasterisation: every channel equal;
//   Vector  geometry through floating point and the system's libm: each channel within 2;
//   Text    glyphs from the system's FreeType, whose builds differ in hinting and filtering:
//           each channel within 48 and the mean difference at most 0.5 per channel (a shifted
//           or missing glyph is far beyond both).
//
// When a comparison fails (or the golden picture is missing), <Name>.png (what the test made)
// and <Name>.x4.png (expected | made | difference, each enlarged four times) are written to
// <build>/tests/<Folder>/golden/ and the failure names them. LUMETRA_UPDATE_GOLDEN=1 writes the
// made picture over the stored one instead, and the preview for review.
#include <string>

#include "support/Png.h"

namespace testsupport {

enum class TGoldenKind { Exact, Vector, Text };

void ExpectMatchesGolden(const TImage& Picture, const std::string& Folder, const std::string& Name, TGoldenKind Kind);

}  // namespace testsupport
