/*
 * Exercises sound loading and channel control with a WAV file built in memory, so no sound files
 * are needed. The fixture selects SDL's dummy driver, and the tests cover the normal load, cue,
 * resume and stop sequence as well as null and malformed input.
 */
#include "platform/system/embedded.h"
#include "platform/system/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace lumivane
{
namespace
{

// WAV numbers are little-endian, low byte first: 8000 is 0x1F40 and is written as 40 1F 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A 0.1 s, 16-bit stereo, 8000 Hz PCM WAV of silence.
std::vector<std::uint8_t> MakeWav()
{
    // 0.1 s at 8000 Hz is 800 frames, and a stereo 16-bit frame takes 4 bytes, 3200 in all.
    const std::uint32_t dataBytes = 800 * 4;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, 2);
    Put32(wav, 8000);
    Put32(wav, 8000 * 4);
    Put16(wav, 4);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(wav, dataBytes);
    wav.resize(wav.size() + dataBytes, 0);
    return wav;
}

class SoundTest : public ::testing::Test
{
protected:
    // The final 0 keeps a driver already chosen in the environment.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
};

TEST_F(SoundTest, CuedChannelPlaysAndStops)
{
    static const std::vector<std::uint8_t> wav = MakeWav();
    const auto sound = LoadSound(wav, 0);
    ASSERT_NE(sound, nullptr);
    const auto channel = CueSound(sound);
    ASSERT_NE(channel, nullptr);
    ResumeChannel(channel);
    StopChannel(channel);
    StopChannel(channel);   // a second stop is harmless
    ResumeChannel(channel); // and so is resuming a stopped channel
    EXPECT_NE(PlaySound(sound), nullptr);
    RegisterEmbeddedFile("Test/button.wav", wav);
    EXPECT_NE(LoadEmbeddedSound("Test/button.wav"), nullptr);
}

TEST_F(SoundTest, BadBytesGiveNoSound)
{
    // The RIFF tag is right but the form type is not "WAVE", so checking the first four bytes is
    // not enough.
    const std::uint8_t junk[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'n', 'o', 'p', 'e'};
    EXPECT_EQ(LoadSound(junk), nullptr);
    EXPECT_EQ(LoadSound({}), nullptr);
    EXPECT_EQ(LoadEmbeddedSound("Test/not-there.wav"), nullptr);
    EXPECT_EQ(CueSound(nullptr), nullptr);
    ResumeChannel(nullptr);
    StopChannel(nullptr);
}

} // namespace
} // namespace lumivane
