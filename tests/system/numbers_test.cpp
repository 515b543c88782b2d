/*
 * Pins down how text becomes numbers and how reals become integers: parsing stops at the first
 * character that does not fit, and values out of range saturate instead of wrapping. Two tables
 * drive the parsing tests, one row per rule, and the later tests cover the 64-bit and float
 * limits, truncation, and independence from the C locale.
 */
#include "platform/system/numbers.h"
#include "tests/system/german_locale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumivane
{
namespace
{

struct IntCase
{
    const char* text;
    std::int32_t want;
    // Printed with the text when the row fails, so it should name the rule the row stands for.
    const char* why;
};
constexpr IntCase intCases[] = {
    {" 7 ", 7, "white space before is skipped, after ends the number"},
    {"\t 12", 12, "tabs are white space too"},
    {"7a", 7, "reading stops at the first foreign character"},
    {"a7", 0, "no digits at the start read as 0"},
    {"", 0, "an empty line reads as 0"},
    {"-3", -3, "a minus sign"},
    {"+4", 4, "a plus sign"},
    {"--3", 0, "only one sign"},
    {"- 3", 0, "no space between sign and digits"},
    {"$10", 16, "a dollar sign starts hexadecimal"},
    {"$fF", 255, "hex digits in either case"},
    {"$1g", 1, "hex stops at a non-hex character"},
    {"-$10", -16, "a sign goes before the dollar"},
    {"$", 0, "a dollar without digits is 0"},
    {"%101", 5, "a percent sign starts binary"},
    {"%102", 2, "binary stops at a 2"},
    {"3.9", 3, "a decimal point ends an integer"},
    {"1e3", 1, "no exponent in the integer rule"},
    {"12 34", 12, "the first number only"},
    {"2147483647", INT32_MAX, "the largest Int"},
    {"2147483648", INT32_MAX, "one more saturates"},
    {"-2147483648", INT32_MIN, "the smallest Int reads exactly"},
    {"-2147483649", INT32_MIN, "one less saturates"},
    {"12345678901234567890", INT32_MAX, "20 digits saturate, never wrap"},
    {"-99999999999999999999999", INT32_MIN, "beyond 64 bits still saturates"},
    {"$FFFFFFFF", INT32_MAX, "hex saturates too (no 32-bit wrap to -1)"},
    {"0007", 7, "leading zeros"},
};

TEST(IntegerRule, ReadsEveryListedForm)
{
    for (const IntCase& c : intCases)
    {
        // All rows share one assertion line, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE(std::string(c.why) + ": \"" + c.text + "\"");
        EXPECT_EQ(ParseInteger(c.text), c.want);
    }
}

TEST(IntegerRule, LongSaturatesAtSixtyFourBits)
{
    EXPECT_EQ(ParseLong("134217728"), 134217728);
    EXPECT_EQ(ParseLong("9999999999"), 9999999999LL) << "beyond an Int";
    // Twenty nines exceed INT64_MAX, which has 19 digits.
    EXPECT_EQ(ParseLong("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(ParseLong("-99999999999999999999"), INT64_MIN);
    // This magnitude is one more than INT64_MAX, so the minimum has to be reached without first
    // holding it as a positive 64-bit value.
    EXPECT_EQ(ParseLong("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseLong(" 7a"), 7);
}

struct RealCase
{
    const char* text;
    double want;
    const char* why;
};
const RealCase realCases[] = {
    {"1.5", 1.5, "a plain decimal"},
    {"  -2.25x", -2.25, "white space, sign, stop at a foreign character"},
    {"+4", 4.0, "a plus sign"},
    {".5", 0.5, "no digits before the point"},
    {"5.", 5.0, "no digits after the point"},
    {"1e3", 1000.0, "an exponent"},
    {"2.5E-1", 0.25, "a negative exponent, capital E"},
    {"1e", 1.0, "an exponent without digits is not read"},
    {"1e+", 1.0, "nor one with only a sign"},
    {"3,5", 3.0, "a comma is not a decimal point"},
    {"", 0.0, "empty"},
    {".", 0.0, "a lone point has no digits"},
    {"abc", 0.0, "no number"},
    {"inf", 0.0, "infinity is not a number here"},
    {"nan", 0.0, "nor is NaN"},
    {"0x10", 0.0, "nor a hex float (reads the 0)"},
    {"1e400", DBL_MAX, "too large saturates to the largest finite value"},
    {"-1e400", -DBL_MAX, "on both sides"},
    {"1e-400", 0.0, "too small is 0"},
};

TEST(RealRule, ReadsEveryListedForm)
{
    for (const RealCase& c : realCases)
    {
        SCOPED_TRACE(std::string(c.why) + ": \"" + c.text + "\"");
        // Exact comparison works because the finite values here, such as 2.25 and 0.25, are exact
        // in binary, and the saturated ones are the limits themselves.
        EXPECT_EQ(ParseReal(c.text), c.want);
    }
    // 1e39 fits a double but exceeds FLT_MAX, about 3.4e38, so the float limit has to be applied
    // separately from the double one.
    EXPECT_EQ(ParseFloat("1e39"), FLT_MAX) << "a Float saturates at its own limit";
    EXPECT_EQ(ParseFloat("-0.5"), -0.5f);
}

TEST(RealToInteger, TruncatesAndSaturates)
{
    EXPECT_EQ(TruncToInt(2.9), 2);
    EXPECT_EQ(TruncToInt(-2.9), -2) << "toward zero";
    // In C++ converting NaN or an out-of-range double to an integer is undefined, so these results
    // need explicit checks before the cast. NaN compares false with any bound and needs a case of
    // its own.
    EXPECT_EQ(TruncToInt(std::nan("")), 0);
    EXPECT_EQ(TruncToInt(1e10), INT32_MAX);
    EXPECT_EQ(TruncToInt(-1e10), INT32_MIN);
    EXPECT_EQ(TruncToInt(std::numeric_limits<double>::infinity()), INT32_MAX);
    EXPECT_EQ(TruncToLong(1e30), INT64_MAX);
    EXPECT_EQ(TruncToLong(-1e30), INT64_MIN);
    EXPECT_EQ(TruncToLong(-3.5), -3);
}

TEST(Numbers, StayLocaleIndependent)
{
    testing::GermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale could be made (localedef missing)";
    // German uses a comma as the decimal point. A parser that followed the locale would read "1.5"
    // as 1 and "1,5" as 1.5, the reverse of what is expected here.
    EXPECT_EQ(ParseReal("1.5"), 1.5);
    EXPECT_EQ(ParseReal("1,5"), 1.0);
    // The # flag keeps trailing zeros, so %#.9g shows nine significant digits: nine after the
    // point for 0.5, but five for 1234.5, whose whole part uses four.
    EXPECT_EQ(FormatReal("%#.9g", 0.5), "0.500000000");
    EXPECT_EQ(FormatReal("%#.9g", 1234.5), "1234.50000");
    EXPECT_EQ(FormatReal("%.2f", -3.14159), "-3.14");
}

} // namespace
} // namespace lumivane
