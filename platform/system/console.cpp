/*
 * Line output through C stdio, by byte count, so text needs no terminator.
 */
#include "platform/system/console.h"

#include <cstdio>

namespace lumivane
{

void PrintLine(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace lumivane
