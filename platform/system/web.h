#pragma once

#include <string>
#include <string_view>

namespace lumivane
{

// Opens `url` in the desktop's default browser through xdg-open, started without a shell (the URL is
// one argument). Gives no feedback beyond whether xdg-open could be started; never waits for it.
bool OpenURL(std::string_view url);

// Replaces the launcher (tests record the URL instead of starting a browser); nullptr restores
// xdg-open.
using UrlOpener = bool (*)(const std::string& url);
void SetUrlOpener(UrlOpener opener);

} // namespace lumivane
