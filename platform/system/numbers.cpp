/*
 * Turns text into numbers and numbers into text without depending on the process locale. Both
 * integer parsers go through ReadInteger, which returns a sign and a magnitude capped at the
 * caller's limit, and then fit that pair into their own type. ParseReal picks out a plain decimal
 * number itself before strtod_l sees it, and ParseFloat narrows its result. The truncation helpers
 * test the bounds before they cast, and FormatReal borrows the same cached "C" locale as
 * ParseReal.
 */
#include "platform/system/numbers.h"

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lumivane
{

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int DigitValue(char c, int base)
{
    // 99 is above any base used here, so a character that is no digit fails the final test just
    // like a digit too large for the base, such as '9' in binary.
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

locale_t CLocale()
{
    // Created on the first call and kept for the life of the program, so callers must not free it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// The integer rule: the magnitude saturates at `limit` (digits past it are still read, so the
// reading position is right), then the sign is applied.
struct IntegerReading
{
    bool negative = false;
    std::uint64_t magnitude = 0;
};

IntegerReading ReadInteger(std::string_view text, std::uint64_t limit)
{
    IntegerReading reading;
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        reading.negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$')
    {
        base = 16;
        ++i;
    }
    else if (i < text.size() && text[i] == '%')
    {
        base = 2;
        ++i;
    }
    for (; i < text.size(); ++i)
    {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        const auto b = static_cast<std::uint64_t>(base);
        const auto d = static_cast<std::uint64_t>(digit);
        // The test is rearranged so that the multiplication cannot overflow. With limit 2147483648
        // and magnitude 214748364, a next digit 8 still fits (2147483640 / 10 = 214748364), while
        // 9 gives 214748363 and saturates. Once at the limit, further digits leave it there.
        reading.magnitude = reading.magnitude > (limit - d) / b ? limit : reading.magnitude * b + d;
    }
    return reading;
}
} // namespace

std::int32_t ParseInteger(std::string_view text)
{
    // Up to 2^31 in magnitude so that "-2147483648" reads exactly.
    constexpr std::uint64_t limit = 2147483648u;
    const IntegerReading r = ReadInteger(text, limit);
    // Magnitudes at the limit are answered before the cast, because 2147483648 does not fit a
    // positive int32; anything smaller can be cast and negated without overflow.
    if (r.negative)
        return r.magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                    : -static_cast<std::int32_t>(r.magnitude);
    return r.magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                                : static_cast<std::int32_t>(r.magnitude);
}

std::int64_t ParseLong(std::string_view text)
{
    // 2^63, the magnitude of the smallest int64; as a positive number it is one too many and
    // becomes the maximum.
    constexpr std::uint64_t limit = 9223372036854775808u;
    const IntegerReading r = ReadInteger(text, limit);
    if (r.negative)
        return r.magnitude >= limit ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(r.magnitude);
    return r.magnitude >= limit ? std::numeric_limits<std::int64_t>::max()
                                : static_cast<std::int64_t>(r.magnitude);
}

double ParseReal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    // Find the longest decimal number here; only it goes to strtod, so "inf", "nan" and "0x1p3" are
    // never read as such.
    const std::size_t start = i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers but a lone "." is
    // not.
    std::size_t mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i]))
    {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
        {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        // Looks ahead with a separate index: the exponent is taken only if a digit follows, so
        // "1.5e+" reads as 1.5 and stops before the "e".
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j]))
        {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // The copy supplies the terminating null that strtod_l needs and a string_view does not
    // promise.
    const std::string number(text.substr(start, i - start));
    double value = strtod_l(number.c_str(), nullptr, CLocale());
    if (std::isinf(value))
        value = DBL_MAX;
    return negative ? -value : value;
}

float ParseFloat(std::string_view text)
{
    const double value = ParseReal(text);
    if (value > static_cast<double>(FLT_MAX))
        return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(value);
}

std::int32_t TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t TruncToLong(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 - 1 has no exact double, so the bound is 2^63 itself, the first value that no longer
    // fits.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // Strictly less, because -2^63 is exact as a double and casts without overflow.
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string FormatReal(const char* format, double value)
{
    // uselocale switches this thread only, so the GUI's setlocale elsewhere cannot change the point.
    const locale_t previous = uselocale(CLocale());
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    std::string text;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer)
        text.assign(buffer, static_cast<std::size_t>(length));
    else if (length >= 0)
    {
        // The first call reported the full length, so a second one fits: "%f" of 1e300 needs 308
        // characters. The extra byte holds snprintf's terminating null and is trimmed afterwards.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::snprintf(text.data(), text.size(), format, value);
        text.resize(static_cast<std::size_t>(length));
    }
    uselocale(previous);
    return text;
}

} // namespace lumivane
