#include "platform/system/web.h"

#include "platform/system/detail/pumps.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace lumivane
{

namespace
{
UrlOpener urlOpener = nullptr;
std::vector<pid_t> children;

bool LaunchXdgOpen(const std::string& url)
{
    // Two argv entries and no shell: nothing in the URL is ever interpreted.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    children.push_back(child);
    return true;
}
} // namespace

namespace detail
{
void ReapChildren()
{
    std::erase_if(children,
                  [](pid_t child)
                  {
                      int status = 0;
                      return waitpid(child, &status, WNOHANG) != 0; // finished, or not ours any more
                  });
}
} // namespace detail

bool OpenURL(std::string_view url)
{
    const std::string text(url);
    if (text.empty())
        return false;
    return urlOpener != nullptr ? urlOpener(text) : LaunchXdgOpen(text);
}

void SetUrlOpener(UrlOpener opener)
{
    urlOpener = opener;
}

} // namespace lumivane
