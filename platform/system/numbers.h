#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane
{

// The one integer rule for every number in a settings, set, configuration or links file: leading
// white space skipped, an optional "+" or "-", then decimal digits, or "$" and hexadecimal digits, or
// "%" and binary digits, read up to the first other character; no digits read as 0. The value is
// accumulated in 64 bits and saturated to the result type, so "99999999999" gives INT32_MAX.
// Locale-independent.
std::int32_t ParseInteger(std::string_view text);
std::int64_t ParseLong(std::string_view text);

// The one real rule: leading white space, an optional sign, decimal digits with an optional "." and
// fraction and an optional exponent ("1.5e3"), read up to the first other character; no digits read
// as 0. "inf", "nan" and hex floats are not numbers here (they read as 0). Out-of-range values
// saturate to the largest finite value of the type. Locale-independent ("." always).
double ParseReal(std::string_view text);
float ParseFloat(std::string_view text);

// Real to integer truncating toward zero, saturating at the type's bounds; NaN gives 0. Use it
// wherever a value from outside (a file, a setting) becomes an integer: a plain cast is undefined
// behaviour for NaN and out-of-range values.
std::int32_t TruncToInt(double value);
std::int64_t TruncToLong(double value);

// printf-style formatting of one double in the "C" locale (always "." as the decimal point), e.g.
// FormatReal("%#.9g", 0.5) == "0.500000000". `format` must hold exactly one double conversion.
std::string FormatReal(const char* format, double value);

} // namespace lumivane
