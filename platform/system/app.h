#pragma once
// The application's title: the caption of the show window, of the GUI windows and of message boxes.

#include <string>
#include <string_view>

namespace lumivane
{

// Sets the title; windows opened afterwards carry it (the show window takes it when it opens).
void SetAppTitle(std::string_view title);
// The title set last; "Lumivane" until a program sets its own.
const std::string& AppTitle();

} // namespace lumivane
