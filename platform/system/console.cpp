/*
 * Sends single lines to stdout or stderr through C stdio.
 */
#include "platform/system/console.h"

#include <cstdio>

namespace lumivane
{

void PrintLine(std::string_view text)
{
    // Written by length, since a string_view need not end in a null byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintErrorLine(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace lumivane
