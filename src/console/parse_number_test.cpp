/*
 * Table tests for the number parser, the character lookup and the field widths. The first two run
 * as parameterized suites, one test per row, and the widths loop over a local table. The rows
 * concentrate on the edges: blanks and signs in odd places, values past 32 bits, positions outside
 * the text and the most negative integers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/keyboard.h"

namespace selfdoc {
namespace {

struct ParseCase {
  // A std::string carries its own length, so a row can hold a NUL byte or a thousand digits.
  std::string text;
  int32_t value;
};

class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, ReadsAsFarAsItGoes) {
  EXPECT_EQ(parseNumber(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Wrapped values are the remainder modulo 2^32 read as signed: 12345678901 less 2 * 4294967296 is
// 3755744309, and less 4294967296 once more is -539222987. The row with a NUL gives the length 3
// explicitly, since the literal would otherwise end at the NUL; its two pieces are split because
// "\02" would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    ::testing::Values(ParseCase{"  12", 12}, ParseCase{"1 2", 12}, ParseCase{"12a3", 12},
                      ParseCase{"-5", -5}, ParseCase{"- 5", -5}, ParseCase{"  -5 ", -5},
                      ParseCase{"+5", 0}, ParseCase{"5+1", 5}, ParseCase{"   ", 0},
                      ParseCase{"abc", 0}, ParseCase{"", 0}, ParseCase{"1  ", 1},
                      ParseCase{"-", 0}, ParseCase{"  -", 0}, ParseCase{"--5", 0},
                      ParseCase{"5-", 5}, ParseCase{"007", 7}, ParseCase{"70000", 70000},
                      ParseCase{std::string("1\0" "2", 3), 1},
                      ParseCase{"2147483647", 2147483647},
                      // Past 32 bits the value wraps, as 32-bit arithmetic without an
                      // overflow test does.
                      ParseCase{"2147483648", INT32_MIN}, ParseCase{"-2147483648", INT32_MIN},
                      ParseCase{"4294967296", 0}, ParseCase{"4294967295", -1},
                      ParseCase{"12345678901", -539222987}, ParseCase{"-12345678901", 539222987},
                      ParseCase{"99999999999999999999", 1661992959},
                      ParseCase{std::string(1000, '9'), [] {
                                  // The expected value is built with the same unsigned steps,
                                  // since a thousand nines fit no integer literal.
                                  uint32_t v = 0;
                                  for (int i = 0; i < 1000; ++i) v = v * 10u + 9u;
                                  return static_cast<int32_t>(v);
                                }()}));

struct CharCodeCase {
  std::string text;
  int16_t position;
  int16_t code;
};

class CharCodeAtTest : public ::testing::TestWithParam<CharCodeCase> {};

TEST_P(CharCodeAtTest, GivesTheCodeOrMinusOne) {
  EXPECT_EQ(charCodeAt(GetParam().text, GetParam().position), GetParam().code);
}

// Byte 0xFF must give 255: read as a signed char it would be -1 and look like a position outside
// the text. A NUL inside the text likewise gives 0, not -1.
INSTANTIATE_TEST_SUITE_P(Positions, CharCodeAtTest,
                         ::testing::Values(CharCodeCase{"I", 1, 73}, CharCodeCase{"i", 1, 105},
                                           CharCodeCase{"I", 2, -1}, CharCodeCase{"I", 0, -1},
                                           CharCodeCase{"abc", 0, -1}, CharCodeCase{"abc", 3, 99},
                                           CharCodeCase{"abc", -1, -1}, CharCodeCase{"", 1, -1},
                                           CharCodeCase{"\xFF", 1, 255},
                                           CharCodeCase{std::string(1, '\0'), 1, 0},
                                           CharCodeCase{"abc", INT16_MAX, -1},
                                           CharCodeCase{"abc", INT16_MIN, -1}));

TEST(NumberFieldWidths, WholeNumbersAndThePageFieldsMinimumOfThree) {
  struct Case {
    int32_t value;
    int16_t decimal, pageField;
  };
  const Case cases[] = {{0, 1, 3},     {7, 1, 3},    {-1, 2, 3},   {99, 2, 3},          {999, 3, 3},
                        {1000, 4, 4},  {8190, 4, 4}, {-100, 4, 4}, {32767, 5, 5},       {-32768, 6, 6},
                        {INT32_MIN, 11, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(decimalWidth(c.value), c.decimal) << c.value;
    // The length of the standard library's own decimal text checks the table's figure
    // independently, minus sign included.
    EXPECT_EQ(decimalWidth(c.value), static_cast<int16_t>(std::to_string(c.value).size())) << c.value;
    // INT32_MIN does not fit the int16_t parameter, so only its decimal width is compared.
    if (c.value >= INT16_MIN && c.value <= INT16_MAX) {
      EXPECT_EQ(pageFieldWidth(static_cast<int16_t>(c.value)), c.pageField) << c.value;
    }
  }
}

}  // namespace
}  // namespace selfdoc
