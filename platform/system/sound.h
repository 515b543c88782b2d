#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace lumivane
{

// Short sounds played through SDL audio (the button sound). With no audio device everything here
// quietly does nothing: a sound still loads, a channel still exists, nothing is heard.

class Sound;   // decoded PCM in the device's format
class Channel; // one playing (or paused) sound

// Decodes a WAV file held in memory (an embedded file). nullptr when the bytes are not a WAV SDL
// can read. `flags` is kept for callers that pass 0; no flag is used.
std::shared_ptr<Sound> LoadSound(std::span<const std::uint8_t> wavBytes, int flags = 0);
// The same for an embedded file name; nullptr when the name is not registered or not a WAV.
std::shared_ptr<Sound> LoadEmbeddedSound(std::string_view embeddedName, int flags = 0);

// A channel holding the sound, paused, ready for ResumeChannel. nullptr for a null sound.
std::shared_ptr<Channel> CueSound(const std::shared_ptr<Sound>& sound);
// Starts (or continues) playing a cued channel; null is a no-op.
void ResumeChannel(const std::shared_ptr<Channel>& channel);
// Cuts the channel off; it cannot be resumed afterwards. Null is a no-op.
void StopChannel(const std::shared_ptr<Channel>& channel);
// Plays the sound once at once (CueSound + ResumeChannel).
std::shared_ptr<Channel> PlaySound(const std::shared_ptr<Sound>& sound);

} // namespace lumivane
