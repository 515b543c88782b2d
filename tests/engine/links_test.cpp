/*
 * Checks the list of parent and child picture names: reading it from a file of alternating lines,
 * writing it back, and looking up or changing a child by its parent's name. The file tests work in
 * a temporary folder that the fixture makes and removes, and they handle raw bytes so that line
 * ends can be compared exactly. PairsOf flattens a list to plain string pairs, which makes order
 * and duplicates part of the comparison.
 */
#include "engine/links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

class LinksFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = fs::temp_directory_path() / ("lumivane-links-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const TElementLinkList& list)
{
    Pairs pairs;
    for (const TElementLink& link : list)
        pairs.emplace_back(link.parent, link.child);
    return pairs;
}

TEST_F(LinksFileTest, ReadsLinePairs)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Pairs links;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"one line gives an empty child", "a.jpg\n", {{"a.jpg", ""}}},
        {"last line without a line end", "a.jpg\nb.jpg", {{"a.jpg", "b.jpg"}}},
        {"CR LF and LF mixed",
         "a.jpg\r\nb.jpg\nb.jpg\r\nc.jpg\r\n",
         {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}}},
        {"blank pair", "\n\nx.jpg\ny.jpg\n", {{"", ""}, {"x.jpg", "y.jpg"}}},
        {"spaces at the ends kept", " a.jpg \nb.jpg \n", {{" a.jpg ", "b.jpg "}}},
        {"three lines: last parent without child", "a\nb\nc\n", {{"a", "b"}, {"c", ""}}},
    };
    for (const Case& c : cases)
    {
        TElementLinkList list;
        EXPECT_EQ(list.LoadLinksFile(Write("links.vnl", c.bytes)), 0);
        EXPECT_EQ(PairsOf(list), c.links) << c.what;
    }
}

TEST_F(LinksFileTest, MissingFileAddsNothingAndLoadingTwiceAppends)
{
    TElementLinkList list;
    list.LoadLinksFile((folder_ / "none.vnl").string());
    EXPECT_TRUE(list.empty());

    const std::string path = Write("links.vnl", "a\nb\n");
    list.LoadLinksFile(path);
    // Loading does not clear the list first, so the same pair stands in it twice.
    list.LoadLinksFile(path);
    EXPECT_EQ(PairsOf(list), (Pairs{{"a", "b"}, {"a", "b"}}));
}

TEST_F(LinksFileTest, SaveWritesCrLfAndReadsBackTheSameLinks)
{
    TElementLinkList list;
    list.links = {TElementLink::NewLink("beach.jpg", "beach2.jpg"),
                  TElementLink::NewLink("beach2.jpg", "beach3.jpg"), TElementLink::NewLink("a b ", "")};
    const std::string path = (folder_ / "saved.vnl").string();
    ASSERT_TRUE(list.SaveLinksFile(path));
    // The empty child of the last link comes out as an empty line, so a link takes two lines
    // whatever it holds.
    EXPECT_EQ(Read(path), "beach.jpg\r\nbeach2.jpg\r\nbeach2.jpg\r\nbeach3.jpg\r\na b \r\n\r\n");

    TElementLinkList back;
    back.LoadLinksFile(path);
    EXPECT_EQ(PairsOf(back), PairsOf(list));
}

TEST_F(LinksFileTest, SaveReportsAFileThatCannotBeCreated)
{
    TElementLinkList list;
    list.links = {TElementLink::NewLink("a", "b")};
    EXPECT_FALSE(list.SaveLinksFile((folder_ / "no-such-folder" / "links.vnl").string()));
}

TEST(ElementLinkListTest, FirstLinkOfAParentWins)
{
    TElementLinkList list;
    list.links = {TElementLink::NewLink("p", "c1"), TElementLink::NewLink("q", "x"),
                  TElementLink::NewLink("p", "c2")};
    EXPECT_EQ(list.GetChildName("p"), "c1");
    EXPECT_EQ(list.GetChildName("missing"), "");
    EXPECT_EQ(list.GetChildName("p "), ""); // exact match only

    // Setting a child changes the first link with that parent; the later p link keeps c2.
    list.SetChildName("p", "c3");
    EXPECT_EQ(PairsOf(list), (Pairs{{"p", "c3"}, {"q", "x"}, {"p", "c2"}}));

    // An empty child removes the first p link altogether, which lets the second one, c2, answer
    // the next lookup.
    list.SetChildName("p", "");
    EXPECT_EQ(PairsOf(list), (Pairs{{"q", "x"}, {"p", "c2"}}));
    EXPECT_EQ(list.GetChildName("p"), "c2");

    // With no such parent there is nothing to remove, and no link with an empty child is added.
    list.SetChildName("missing", "");
    EXPECT_EQ(list.size(), 2u);
    list.SetChildName("new", "n");
    EXPECT_EQ(PairsOf(list), (Pairs{{"q", "x"}, {"p", "c2"}, {"new", "n"}}));
}

TEST(IntObjectTest, BoxesTheValue)
{
    EXPECT_EQ(intobject::NewValue(14).value, 14);
    EXPECT_EQ(intobject{}.value, 0);
}

} // namespace
} // namespace lumivane
