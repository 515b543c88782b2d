// The links file of a picture pool and the boxed integer that sets keep shape numbers in.
//
// A links file ("Pictures/<pool>/links.vnl") is a sequence of line pairs: the parent picture's file name,
// then the child picture's file name (exact, case-sensitive, spaces at the ends kept). Lines are read up to
// LF with CR dropped and written ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

// A boxed integer (a shape number wherever the show uses it).
struct intobject
{
    int32_t value = 0;

    static intobject NewValue(int32_t value);
};

// One link: the child picture opens together with (below) the parent picture.
struct TElementLink
{
    std::string parent;
    std::string child;

    static TElementLink NewLink(std::string parent, std::string child);
};

// The links of a pool, in file order.
class TElementLinkList
{
public:
    std::vector<TElementLink> links;

    // Appends the links of the file at path to the list (a missing file adds nothing). A last parent line
    // without a child line gives a link with an empty child. Returns 0.
    int LoadLinksFile(const std::string& path);
    // Writes every link as two CR LF lines, replacing the file. Returns true when the file was written,
    // false when it could not be created or written.
    [[nodiscard]] bool SaveLinksFile(const std::string& path) const;
    // The child of the first link whose parent is parent; "" when none.
    std::string GetChildName(std::string_view parent) const;
    // On the first link of parent: sets its child, or removes that link when child is empty. With no such
    // link, appends one when child is not empty. Returns 0.
    int SetChildName(std::string_view parent, std::string_view child);

    std::size_t size() const noexcept { return links.size(); }
    bool empty() const noexcept { return links.empty(); }
    auto begin() const noexcept { return links.begin(); }
    auto end() const noexcept { return links.end(); }
};

} // namespace lumivane
