// Attribute values as layouts, skins and the uidef write them: flags, integers,
// colours, fonts.

#include <QColor>
#include <QFont>

#include <climits>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiDef.h"

namespace velmora::ui::test {
namespace {

struct FlagCase {
  const char* text;
  int flag;      // -1: refused by ParseFlag, else the value
  int zeroOne;   // -1: refused by ParseZeroOne, else the value
};

class FlagParseTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagParseTest, ReadsFlagsAndRefusesTheRest) {
  const FlagCase& c = GetParam();
  // Both outputs start as true, so a parsed 0 has to be written to pass; a parser that returned
  // success without storing the value would be caught by the "0" case.
  bool flag = true;
  const bool flagOk = ParseFlag(QString::fromUtf8(c.text), flag);
  EXPECT_EQ(flagOk, c.flag >= 0) << c.text;
  if (flagOk) {
    EXPECT_EQ(flag, c.flag == 1) << c.text;
  }
  bool zeroOne = true;
  const bool zeroOneOk = ParseZeroOne(QString::fromUtf8(c.text), zeroOne);
  EXPECT_EQ(zeroOneOk, c.zeroOne >= 0) << c.text;
  if (zeroOneOk) {
    EXPECT_EQ(zeroOne, c.zeroOne == 1) << c.text;
  } else {
    EXPECT_TRUE(zeroOne) << "a refused value leaves the output alone: " << c.text;
  }
}

// ParseZeroOne is the stricter parser: it takes the bare digit and refuses words and surrounding
// blanks, which ParseFlag accepts. "FALSE" shows that ParseFlag ignores case, and "2" that a flag
// is not simply a nonzero number.
INSTANTIATE_TEST_SUITE_P(Forms, FlagParseTest,
                         ::testing::Values(FlagCase{"1", 1, 1}, FlagCase{"0", 0, 0},
                                           FlagCase{"true", 1, -1}, FlagCase{"FALSE", 0, -1},
                                           FlagCase{" 1 ", 1, -1}, FlagCase{"2", -1, -1},
                                           FlagCase{"yes", -1, -1}, FlagCase{"", -1, -1}));

// The two parsers are judged separately on the same text; a number is compared just when its Ok
// field is true.
struct IntCase {
  const char* text;
  bool decimalOk;
  int decimal;
  bool anyBaseOk;
  int anyBase;
};

class IntParseTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntParseTest, DecimalAndBaseDetectingIntegers) {
  const IntCase& c = GetParam();
  // 77 is not an expected result in the table, so finding it afterwards proves that a refused text
  // left the output untouched.
  int decimal = 77;
  EXPECT_EQ(ParseDecimal(QString::fromUtf8(c.text), decimal), c.decimalOk) << c.text;
  EXPECT_EQ(decimal, c.decimalOk ? c.decimal : 77) << c.text;
  int anyBase = 77;
  EXPECT_EQ(ParseIntAttribute(QString::fromUtf8(c.text), anyBase), c.anyBaseOk) << c.text;
  EXPECT_EQ(anyBase, c.anyBaseOk ? c.anyBase : 77) << c.text;
}

// A leading zero is where the parsers disagree: "010" is 10 in decimal but octal 8 when the base
// is detected. "0x1F" is 31 for the base-detecting parser and an error for the decimal one.
// Trailing text, empty text and values beyond int are refused by both.
INSTANTIATE_TEST_SUITE_P(Forms, IntParseTest,
                         ::testing::Values(IntCase{"12", true, 12, true, 12},
                                           IntCase{" -2000 ", true, -2000, true, -2000},
                                           IntCase{"0x1F", false, 0, true, 31},
                                           IntCase{"010", true, 10, true, 8},
                                           IntCase{"12px", false, 0, false, 0},
                                           IntCase{"", false, 0, false, 0},
                                           IntCase{"99999999999", false, 0, false, 0}));

TEST(NonNegativeParse, KeepsTheRangeAndLeavesTheOutputOnRefusal) {
  int v = 5;
  // The upper limit is inclusive: 64 passes with a limit of 64, and 65 fails below.
  EXPECT_TRUE(ParseNonNegative(" 64 ", v, 64));
  EXPECT_EQ(v, 64);
  EXPECT_TRUE(ParseNonNegative("0", v, 64));
  EXPECT_EQ(v, 0);
  v = 5;
  EXPECT_FALSE(ParseNonNegative("65", v, 64));
  EXPECT_FALSE(ParseNonNegative("-1", v, 64));
  // The limit is INT_MAX here so that the refusal comes from the hex form and not from the range.
  EXPECT_FALSE(ParseNonNegative("0x10", v, INT_MAX));
  EXPECT_EQ(v, 5);
}

TEST(FloatParse, ReadsNumbersAndRefusesText) {
  float f = 2.0f;
  EXPECT_TRUE(ParseFloatAttribute(" 0.25 ", f));
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_FALSE(ParseFloatAttribute("half", f));
  EXPECT_FLOAT_EQ(f, 0.25f);
}

struct ColourCase {
  const char* text;
  QColor expected;  // invalid: refused
};

class ColourParseTest : public ToolkitTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourParseTest, ReadsTheLayoutsColourForms) {
  const QColor c = ParseColor(GetParam().text);
  // Validity is compared before the value because an invalid QColor still returns some rgba
  // number, which could hide a refusal.
  EXPECT_EQ(c.isValid(), GetParam().expected.isValid()) << GetParam().text;
  if (c.isValid()) {
    EXPECT_EQ(c.rgba(), GetParam().expected.rgba()) << GetParam().text;
  }
}

// Eight hex digits put alpha last: "#c8c8c880" is grey with alpha 0x80, whereas Qt's own
// eight-digit form puts alpha first. Six digits give an opaque colour. rgba() needs its four
// components, and 300 is refused because a component ends at 255. An unknown @ name and a plain
// colour word such as "red" are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Forms, ColourParseTest,
    ::testing::Values(ColourCase{"#00aa00ff", QColor(0, 0xaa, 0, 0xff)},
                      ColourCase{"#c8c8c880", QColor(0xc8, 0xc8, 0xc8, 0x80)},
                      ColourCase{"#2A3B49", QColor(0x2a, 0x3b, 0x49)},
                      ColourCase{"rgba(1,2,3,4)", QColor(1, 2, 3, 4)},
                      ColourCase{"rgb(10, 20, 30)", QColor(10, 20, 30)},
                      ColourCase{"@color/grid", QColor(0x2a, 0x3b, 0x49)},
                      ColourCase{"@text", QColor(0xcc, 0xcc, 0xcc)},
                      ColourCase{"@nosuch", QColor()},
                      ColourCase{"#12345", QColor()},
                      ColourCase{"#gg0000ff", QColor()},
                      ColourCase{"rgb(300,0,0)", QColor()},
                      ColourCase{"rgba(1,2,3)", QColor()},
                      ColourCase{"red", QColor()}));

struct FontSizeCase {
  const char* text;
  int pixels;  // 0: refused
};

class FontSizeTest : public ToolkitTest, public ::testing::WithParamInterface<FontSizeCase> {};

// Layouts are designed in pixels: "size:N" is a pixel size, as "px:N" is.
TEST_P(FontSizeTest, SizeIsInPixels) {
  const FontSizeCase& c = GetParam();
  QFont base;
  // A QFont holds either a point size or a pixel size and reports -1 for the other. Starting from
  // 20 points therefore shows both outcomes: success switches the font to pixels, refusal leaves
  // 20.
  base.setPointSize(20);
  QFont font = base;
  const bool ok = ParseFont(QString::fromUtf8(c.text), base, font);
  EXPECT_EQ(ok, c.pixels > 0) << c.text;
  if (ok) {
    EXPECT_EQ(font.pixelSize(), c.pixels) << c.text;
    EXPECT_EQ(font.pointSize(), -1) << "a pixel font has no point size: " << c.text;
  } else {
    EXPECT_EQ(font.pointSize(), 20) << "a refused font leaves the output alone: " << c.text;
  }
}

// Sizes from 1 to 200 are the accepted range, tested at 200, 201 and 0. The size may stand
// anywhere in the list, also after a comma and a blank, but a unit suffix such as "pt" or a
// missing number refuses the font.
INSTANTIATE_TEST_SUITE_P(Forms, FontSizeTest,
                         ::testing::Values(FontSizeCase{"size:11", 11},
                                           FontSizeCase{"size:11,bold:0,face:Arial", 11},
                                           FontSizeCase{"bold:1, size:24", 24},
                                           FontSizeCase{"px:11", 11},
                                           FontSizeCase{"size:200", 200},
                                           FontSizeCase{"size:0", 0},
                                           FontSizeCase{"size:201", 0},
                                           FontSizeCase{"size:11pt", 0},
                                           FontSizeCase{"size", 0}));

TEST_F(ToolkitTest, UidefFontSizesArePixels) {
  // The toolkit's uidef names "title" as "size:13,bold:1".
  EXPECT_EQ(m_app->UiDef().Font("title").pixelSize(), 13);
  EXPECT_TRUE(m_app->UiDef().Font("title").bold());
}

}  // namespace
}  // namespace velmora::ui::test
