/*
 * A table from names to byte views, filled by registration and then searched by exact name. The
 * map owns copies of the names but only points at the bytes, and entries are never removed.
 */
#include "platform/system/embedded.h"

#include <map>

namespace lumivane
{

namespace
{
// Function-local so that registration from any static initialiser finds it built.
std::map<std::string, std::span<const std::uint8_t>, std::less<>>& Registry()
{
    static std::map<std::string, std::span<const std::uint8_t>, std::less<>> registry;
    return registry;
}
} // namespace

bool RegisterEmbeddedFile(std::string_view name, std::span<const std::uint8_t> bytes)
{
    // emplace leaves an existing entry untouched and reports false.
    return Registry().emplace(std::string(name), bytes).second;
}

std::optional<std::span<const std::uint8_t>> OpenEmbeddedFile(std::string_view name)
{
    const auto& registry = Registry();
    // std::less<> lets find take the string_view without building a std::string.
    const auto found = registry.find(name);
    if (found == registry.end())
        return std::nullopt;
    return found->second;
}

bool IsEmbeddedFile(std::string_view name)
{
    return Registry().find(name) != Registry().end();
}

std::vector<std::string> EmbeddedFileNames()
{
    std::vector<std::string> names;
    for (const auto& entry : Registry())
        names.push_back(entry.first);
    return names;
}

} // namespace lumivane
