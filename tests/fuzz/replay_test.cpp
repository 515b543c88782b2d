// Every input the fuzzers ever found a fault with, kept under fixtures/<entry>/, is fed again through
// the same entry: a fault that comes back fails here (an abort, a sanitizer report or the time bound).
#include "tests/fuzz/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzFixtures, EveryKeptInputIsReadSafelyAgain)
{
    const fs::path root = LUMIVANE_FUZZ_FIXTURES;
    ASSERT_TRUE(fs::is_directory(root));
    int fed = 0;
    for (const fuzz::Entry& entry : fuzz::Entries())
    {
        const fs::path folder = root / entry.name;
        if (!fs::is_directory(folder))
            continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& file : fs::directory_iterator(folder))
        {
            if (file.is_regular_file())
                files.push_back(file.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
        {
            SCOPED_TRACE(file.string());
            const std::vector<std::uint8_t> bytes = ReadAll(file);
            fuzz::Scratch scratch;
            entry.feed(bytes);
            ++fed;
        }
    }
    // Each folder under fixtures/ must name an entry, or its inputs would silently never be replayed.
    for (const fs::directory_entry& folder : fs::directory_iterator(root))
    {
        if (folder.is_directory())
        {
            EXPECT_NE(fuzz::FindEntry(folder.path().filename().string()), nullptr) << folder.path();
        }
    }
    RecordProperty("inputs", fed);
}

} // namespace
} // namespace lumivane
