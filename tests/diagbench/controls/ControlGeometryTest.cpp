// Where the digit and the matrix draw, for the sizes the windows use and the
// corners of the formulas, and the character table of the matrix.
#include <gtest/gtest.h>

#include <set>

#include "diagbench/controls/Digit.h"
#include "diagbench/controls/Matrix.h"

using namespace diagbench;

namespace {

// Returns the rectangle of the first block drawing that segment. If the segment is absent it
// returns the default PixelRect, which fails against any expected non-empty rectangle.
PixelRect RectOf(const DigitGeometry& g, Segment segment)
{
    for (const auto& block : g.segments)
        if (block.segment == segment) return block.rect;
    return {};
}

}  // namespace

// Rectangles are x1, y1, x2, y2. In both sizes A, G and D run from s to w9 − s, for example 9 to
// 36 at width 57. F and E run from 1 to s + 1, B and C run from w9 − s to w9, and the point lies
// beyond w9.
TEST(DigitLayout, IndicatorWindowSizeAndDefaultSize)
{
    struct Case {
        int w, h;
        int w9, s, unit;
        PixelRect bg, a, g, d, f, b, e, c, point;
    };
    const Case cases[] = {
        {57,
         81,
         45,
         9,
         9,
         {1, 1, 57, 81},
         {9, 1, 36, 9},
         {9, 36, 36, 45},
         {9, 72, 36, 81},
         {1, 9, 10, 36},
         {36, 9, 45, 36},
         {1, 45, 10, 72},
         {36, 45, 45, 72},
         {47, 72, 55, 81}},
        {100,
         100,
         90,
         18,
         11,
         {1, 1, 100, 100},
         {18, 1, 72, 11},
         {18, 44, 72, 55},
         {18, 88, 72, 99},
         {1, 11, 19, 44},
         {72, 11, 90, 44},
         {1, 55, 19, 88},
         {72, 55, 90, 88},
         {92, 88, 98, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const DigitGeometry g = DigitLayout(c.w, c.h);
        EXPECT_EQ(g.w9, c.w9);
        EXPECT_EQ(g.s, c.s);
        EXPECT_EQ(g.h, c.unit);
        EXPECT_EQ(g.background, c.bg);
        EXPECT_EQ(RectOf(g, Segment::A), c.a);
        EXPECT_EQ(RectOf(g, Segment::G), c.g);
        EXPECT_EQ(RectOf(g, Segment::D), c.d);
        EXPECT_EQ(RectOf(g, Segment::F), c.f);
        EXPECT_EQ(RectOf(g, Segment::B), c.b);
        EXPECT_EQ(RectOf(g, Segment::E), c.e);
        EXPECT_EQ(RectOf(g, Segment::C), c.c);
        EXPECT_EQ(RectOf(g, Segment::H), c.point);
    }
}

// Segment H, the point, comes last.
TEST(DigitLayout, DrawsInTheOrderAGDFBECH)
{
    const DigitGeometry g = DigitLayout(57, 81);
    const Segment order[] = {Segment::A, Segment::G, Segment::D, Segment::F,
                             Segment::B, Segment::E, Segment::C, Segment::H};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.segments[i].segment, order[i]) << i;
}

// At width 9 the segment size s is 0. Every bar collapses to an empty rectangle, while the
// background and the point keep their area.
TEST(DigitLayout, NarrowerThanTenPixelsLeavesOnlyBackgroundAndPoint)
{
    const DigitGeometry g = DigitLayout(9, 81);
    EXPECT_EQ(g.s, 0);
    for (const auto& block : g.segments) {
        if (block.segment == Segment::H)
            EXPECT_EQ(block.rect, (PixelRect{2, 72, 7, 81}));
        else
            EXPECT_TRUE(block.rect.Empty()) << int(block.segment);
    }
    EXPECT_FALSE(g.background.Empty());
}

// The grid is eight rows of five dots, and Dot takes the row first. The far corner is then 4 ×
// (cell + gap) + cell wide and 7 × (cell + gap) + cell high. For width 105: 4 × 23 + 21 = 113 by 7
// × 23 + 21 = 182, so the dots can run past the control's own width.
TEST(MatrixLayout, CellAndGapFollowTheWidth)
{
    struct Case {
        int w, h, cell, gap, gridW, gridH;
    };
    const Case cases[] = {
        {34, 55, 6, 1, 34, 55},  // the default control fills itself exactly
        {29, 47, 5, 1, 29, 47},  // the timer window's size, likewise
        {104, 200, 20, 1, 104, 167}, {105, 200, 21, 2, 113, 182},
        {254, 100, 50, 2, 258, 414}, {255, 100, 51, 3, 267, 429},  // the height never changes the dots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const MatrixGeometry g = MatrixLayout(c.w, c.h);
        EXPECT_EQ(g.cell, c.cell);
        EXPECT_EQ(g.gap, c.gap);
        EXPECT_EQ(g.background, (PixelRect{1, 1, c.w, c.h}));
        EXPECT_EQ(g.Dot(0, 0), (PixelRect{0, 0, c.cell, c.cell}));
        EXPECT_EQ(g.Dot(7, 4).x2, c.gridW);
        EXPECT_EQ(g.Dot(7, 4).y2, c.gridH);
    }
    // 4 × 7 = 28 and 7 × 7 = 49 give the top-left corner of row 7, column 4 at the default size.
    EXPECT_EQ(MatrixLayout(34, 55).Dot(7, 4), (PixelRect{28, 49, 34, 55}));
}

TEST(MatrixPattern, TableExamples)
{
    // Each of the eight bytes is one row of dots, top to bottom.
    EXPECT_EQ(MatrixPattern('0'), (DotPattern{0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00}));
    EXPECT_EQ(MatrixPattern(0xC4), (DotPattern{0x0F, 0x05, 0x05, 0x05, 0x09, 0x11, 0x1F, 0x11}));  // Д
    EXPECT_EQ(MatrixPattern(0xFF), (DotPattern{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));
    EXPECT_EQ(MatrixPattern('|'), (DotPattern{0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}));
    const DotPattern blank{};
    // Codes the table does not list, including lower-case letters, map to a pattern with no dots
    // lit.
    for (int code : {0, 1, 31, int(':'), int(';'), int('?'), int('a'), 0x98, 0xE0, 0xFE})
        EXPECT_EQ(MatrixPattern(code), blank) << code;
}

TEST(MatrixPattern, CyrillicLookAlikesShareTheLatinPatterns)
{
    // А В С Е Н К М О Р Т Х in Windows-1251, and their Latin twins.
    const std::pair<int, char> twins[] = {{0xC0, 'A'}, {0xC2, 'B'}, {0xD1, 'C'}, {0xC5, 'E'}, {0xCD, 'H'}, {0xCA, 'K'},
                                          {0xCC, 'M'}, {0xCE, 'O'}, {0xD0, 'P'}, {0xD2, 'T'}, {0xD5, 'X'}};
    // Each Cyrillic code must give exactly its Latin twin's pattern.
    for (auto [cyrillic, latin] : twins) EXPECT_EQ(MatrixPattern(cyrillic), MatrixPattern(latin)) << latin;
}

TEST(MatrixPattern, SixtyFourDistinctPatternsEachCodeListedOnce)
{
    std::set<DotPattern> patterns;
    std::set<int> codes;
    int listed = 0;
    for (const MatrixGlyph& glyph : kMatrixGlyphs) {
        patterns.insert(glyph.rows);
        for (int i = 0; i < glyph.codeCount; ++i) {
            codes.insert(glyph.codes[i]);
            ++listed;
            // Every code in the table must look up back to its own glyph, so MatrixPattern and
            // kMatrixGlyphs agree.
            EXPECT_EQ(MatrixPattern(glyph.codes[i]), glyph.rows) << int(glyph.codes[i]);
        }
        // Five dots a row: the three high bits never light anything.
        for (uint8_t row : glyph.rows) EXPECT_EQ(row & 0xE0, 0);
    }
    EXPECT_EQ(patterns.size(), 64u);
    EXPECT_EQ(listed, 75);
    // codes.size() equal to listed shows no code appears twice. Eleven more codes than patterns
    // means eleven codes reuse another code's pattern, as many as the look-alike pairs above.
    EXPECT_EQ(codes.size(), 75u);
}
