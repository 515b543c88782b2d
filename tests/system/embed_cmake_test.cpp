// The registration that cmake/Embed.cmake generates, end to end.
#include "embedded/test_embedded.h"
#include "platform/system/embedded.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane
{
namespace
{

// The length is passed explicitly, so zero bytes inside a file do not cut the text short.
std::string AsText(std::span<const std::uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(EmbedCmake, GeneratedGroupRegistersItsFilesByName)
{
    // This holds only while nothing earlier in the same process has registered the group, so it
    // has to come before the calls below.
    EXPECT_FALSE(IsEmbeddedFile("Data/hello.txt")) << "nothing is registered before the call";
    RegisterTestEmbeddedFiles();
    RegisterTestEmbeddedFiles(); // a second call is harmless
    const auto hello = OpenEmbeddedFile("Data/hello.txt");
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(AsText(*hello), "Hello,\r\nembedded world\n") << "the bytes are exact, CR included";
    const auto empty = OpenEmbeddedFile("Bin/empty.bin");
    // An empty file is still a file: it gives a value of size 0, unlike an unknown name, which
    // gives no value.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_TRUE(IsEmbeddedFile("Bin/odd \"name\".txt")) << "quotes in a name survive the generated code";
}

} // namespace
} // namespace lumivane
