/*
 * Plays WAV sounds through SDL's queued audio, with one device per channel. Loading decodes the
 * bytes into a Sound that owns the PCM buffer; cueing opens a paused device in that sound's format
 * and queues the whole buffer on it; resuming unpauses the device. When no device can be opened or
 * filled, the channel holds device 0, on which resume and stop do nothing. Stopping closes the
 * device for good, and destroying a channel stops it.
 */
#include "platform/system/sound.h"

#include "platform/system/embedded.h"

#include <SDL.h>

namespace lumivane
{

class Sound
{
public:
    Sound(SDL_AudioSpec spec, Uint8* pcm, Uint32 length) : spec_(spec), pcm_(pcm), length_(length) {}
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound() { SDL_FreeWAV(pcm_); }

    const SDL_AudioSpec& Spec() const { return spec_; }
    const Uint8* Pcm() const { return pcm_; }
    Uint32 Length() const { return length_; }

private:
    SDL_AudioSpec spec_;
    Uint8* pcm_;
    Uint32 length_;
};

class Channel
{
public:
    // device 0: no audio device could be opened; the channel then stays silent.
    Channel(std::shared_ptr<Sound> sound, SDL_AudioDeviceID device)
        : sound_(std::move(sound)), device_(device)
    {
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() { Stop(); }

    void Resume()
    {
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 0);
    }
    void Stop()
    {
        if (device_ != 0)
        {
            SDL_ClearQueuedAudio(device_);
            SDL_CloseAudioDevice(device_);
            // Zero marks the device as closed, so the destructor does not close it a second time
            // after an explicit Stop.
            device_ = 0;
        }
    }

private:
    std::shared_ptr<Sound> sound_;
    SDL_AudioDeviceID device_;
};

namespace
{
bool AudioReady()
{
    // Runs once, on the first cue, and the result is kept: a failed start of SDL audio is not
    // tried again.
    static const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return ready;
}
} // namespace

std::shared_ptr<Sound> LoadSound(std::span<const std::uint8_t> wavBytes, int)
{
    if (wavBytes.empty() || wavBytes.size() > 0x7FFFFFFF)
        return nullptr;
    SDL_RWops* stream = SDL_RWFromConstMem(wavBytes.data(), static_cast<int>(wavBytes.size()));
    if (stream == nullptr)
        return nullptr;
    SDL_AudioSpec spec{};
    Uint8* pcm = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close the stream, on failure as well, so it is not closed here. The decoded
    // buffer passes to Sound, whose destructor gives it back to SDL.
    if (SDL_LoadWAV_RW(stream, 1, &spec, &pcm, &length) == nullptr)
        return nullptr;
    return std::make_shared<Sound>(spec, pcm, length);
}

std::shared_ptr<Sound> LoadEmbeddedSound(std::string_view embeddedName, int flags)
{
    const auto bytes = OpenEmbeddedFile(embeddedName);
    if (!bytes)
        return nullptr;
    return LoadSound(*bytes, flags);
}

std::shared_ptr<Channel> CueSound(const std::shared_ptr<Sound>& sound)
{
    if (sound == nullptr)
        return nullptr;
    SDL_AudioDeviceID device = 0;
    if (AudioReady())
    {
        // Opened in the sound's own format (SDL converts if the hardware differs); devices start
        // paused, which is what a cued channel is.
        device = SDL_OpenAudioDevice(nullptr, 0, &sound->Spec(), nullptr, 0);
        if (device != 0 && SDL_QueueAudio(device, sound->Pcm(), sound->Length()) != 0)
        {
            SDL_CloseAudioDevice(device);
            device = 0;
        }
    }
    return std::make_shared<Channel>(sound, device);
}

void ResumeChannel(const std::shared_ptr<Channel>& channel)
{
    if (channel != nullptr)
        channel->Resume();
}

void StopChannel(const std::shared_ptr<Channel>& channel)
{
    if (channel != nullptr)
        channel->Stop();
}

std::shared_ptr<Channel> PlaySound(const std::shared_ptr<Sound>& sound)
{
    // The caller must hold the returned channel while the sound should be heard: when the last
    // pointer to it goes, the destructor closes the device and cuts playback off.
    std::shared_ptr<Channel> channel = CueSound(sound);
    ResumeChannel(channel);
    return channel;
}

} // namespace lumivane
