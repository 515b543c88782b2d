/*
 * Keeps one application title, "Lumivane" until set; AppTitle returns a reference, so later
 * changes show through it.
 */
#include "platform/system/app.h"

namespace lumivane
{

namespace
{
std::string& Title()
{
    static std::string title = "Lumivane";
    return title;
}
} // namespace

void SetAppTitle(std::string_view title)
{
    Title().assign(title);
}

const std::string& AppTitle()
{
    return Title();
}

} // namespace lumivane
