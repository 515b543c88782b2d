/*
 * Checks the process-wide table of embedded files: the first registration of a name stays, lookups
 * need the exact name, and the registered bytes are handed back in place.
 */
#include "platform/system/embedded.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumivane
{
namespace
{

// The table keeps pointing at these arrays, so they need static storage. Their different lengths
// also show which registration won.
const std::uint8_t firstBytes[] = {1, 2, 3};
const std::uint8_t secondBytes[] = {9, 9};

TEST(EmbeddedFiles, FirstRegistrationWins)
{
    EXPECT_TRUE(RegisterEmbeddedFile("Test/first.bin", firstBytes));
    EXPECT_FALSE(RegisterEmbeddedFile("Test/first.bin", secondBytes))
        << "a second registration has no effect";
    const auto bytes = OpenEmbeddedFile("Test/first.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->data(), firstBytes) << "the bytes are not copied";
    EXPECT_EQ(bytes->size(), 3u);
}

TEST(EmbeddedFiles, NamesMatchExactlyAndNeverTheDisk)
{
    // Registrations outlast a test, so this one uses a name that the other test does not touch.
    RegisterEmbeddedFile("Test/Name.png", firstBytes);
    EXPECT_FALSE(OpenEmbeddedFile("Test/name.png").has_value()) << "case-sensitive";
    EXPECT_FALSE(OpenEmbeddedFile("./Test/Name.png").has_value());
    EXPECT_FALSE(OpenEmbeddedFile("/etc/hostname").has_value()) << "a disk file is not an embedded file";
    EXPECT_TRUE(IsEmbeddedFile("Test/Name.png"));
    EXPECT_FALSE(IsEmbeddedFile("Test/Other.png"));
}

} // namespace
} // namespace lumivane
