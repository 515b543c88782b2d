// The operating system's words for why a call failed, in the "C" locale.
#include "platform/system/error_text.h"

#include <locale.h>

#include <cstring>

namespace lumivane
{

std::string ErrorText(int error)
{
    // The texts of the "C" locale, so a translated locale (GTK sets the user's) does not change the log.
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const char* text = plain != locale_t{} ? ::strerror_l(error, plain) : nullptr;
    if (text == nullptr || *text == '\0')
        return "error " + std::to_string(error);
    return text;
}

} // namespace lumivane
