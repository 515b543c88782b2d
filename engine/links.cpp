/*
 * Keeps parent-to-child picture links in one vector, reading and writing them as pairs of text
 * lines. Loading appends in file order, and lookup and editing both scan from the front, so the
 * earliest link of a repeated parent is the one in effect. Edits change only memory until the list
 * is saved.
 */
#include "engine/links.h"

#include "platform/system/text_file.h"

#include <algorithm>
#include <utility>

namespace lumivane
{

intobject intobject::NewValue(int32_t value)
{
    return intobject{value};
}

TElementLink TElementLink::NewLink(std::string parent, std::string child)
{
    return TElementLink{std::move(parent), std::move(child)};
}

int TElementLinkList::LoadLinksFile(const std::string& path)
{
    TextReader reader(path);
    if (!reader.IsOpen())
        return 0;
    // The end is tested only before each pair: a last parent line without a child gives an empty child.
    while (!reader.Eof())
    {
        // Two separate statements fix the reading order; as arguments of one call, the two reads
        // could run in either order and swap parent and child.
        std::string parent = reader.ReadLine();
        std::string child = reader.ReadLine();
        links.push_back(TElementLink::NewLink(std::move(parent), std::move(child)));
    }
    return 0;
}

bool TElementLinkList::SaveLinksFile(const std::string& path) const
{
    TextWriter writer;
    if (!writer.Open(path))
        return false;
    bool written = true;
    // The earlier result is tested last, so a failed link does not stop later ones from being
    // tried, yet the result stays false.
    for (const TElementLink& link : links)
        written = writer.WriteLine(link.parent) && writer.WriteLine(link.child) && written;
    written = writer.Flush() && written;
    writer.Close();
    return written;
}

std::string TElementLinkList::GetChildName(std::string_view parent) const
{
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const TElementLink& link) { return link.parent == parent; });
    // A stored link with an empty child gives the same result as no link.
    return found == links.end() ? std::string() : found->child;
}

int TElementLinkList::SetChildName(std::string_view parent, std::string_view child)
{
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const TElementLink& link) { return link.parent == parent; });
    if (found != links.end())
    {
        // Only the first match goes: with A-B and A-C stored, clearing A leaves A-C, and the next
        // lookup of A gives C.
        if (child.empty())
            links.erase(found);
        else
            found->child = std::string(child);
    }
    else if (!child.empty())
    {
        links.push_back(TElementLink::NewLink(std::string(parent), std::string(child)));
    }
    return 0;
}

} // namespace lumivane
