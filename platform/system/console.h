#pragma once

#include <string_view>

namespace lumivane
{

// Writes text and LF to standard output and flushes it, so the line is visible at once.
void PrintLine(std::string_view text);

// Writes text and LF to standard error: for what the operator must see even when standard output is
// taken by the log's console copy.
void PrintErrorLine(std::string_view text);

} // namespace lumivane
