// The operating system's words for why a call failed, for log lines and console messages.
#pragma once

#include <string>

namespace lumivane
{

// The system's text for an errno value ("Permission denied", "No space left on device"), in English
// whatever the locale; "error <number>" for a value the system has no text for.
std::string ErrorText(int error);

} // namespace lumivane
