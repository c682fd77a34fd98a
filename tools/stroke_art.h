// The stroke glyph artwork that the stroke font files are made from, drawn on the stroke grid
// (y down: cap line -12, x-height -5, baseline 9, descender 16; x centred on 0).
//
// A glyph is a text of strokes separated by '|'. A stroke is a run of items: "x,y" a point;
// "(cx,cy,rx,ry,a0,a1)" or "(cx,cy,rx,ry,a0,a1,step)" the points of an elliptic arc from angle
// a0 to a1 in degrees (0 points right, 90 down), every 30 degrees unless a step is given;
// "D(x,y)" a dot, the one-unit square at (x, y), as a stroke of its own. "=X" stands for the
// Latin glyph of letter X (upper or lower case).
#pragma once

namespace art {

extern const char* const kLatinUpper[26];
extern const char* const kLatinLower[26];
extern const char* const kDigits[10];

struct Sign {
    int ch;
    const char* art;
};
// The ASCII punctuation that the numerals files carry, and the signs of the fallback set.
extern const Sign kPunctuation[];
extern const int kPunctuationCount;
extern const char* const kDegree;
extern const char* const kPlusMinus;
extern const char* const kDivision;
extern const char* const kSection;

extern const char* const kGreekUpper[26];
extern const char* const kGreekLower[26];
extern const char* const kCyrillicUpper[26];
// Null: the capital drawn small (scaled into the x-height).
extern const char* const kCyrillicLower[26];

}  // namespace art
