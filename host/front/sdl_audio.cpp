// SDL2 audio output by queue.
#include "host/front/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/front/av_timing.h"

namespace front {

struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    int rate_hz = kAudioRateHz;
    bool started = false;
};

void AudioDeviceDeleter::operator()(AudioDevice* d) const {
    if (!d) return;
    if (d->id) SDL_CloseAudioDevice(d->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The last one out releases SDL itself (its D-Bus connection too).
    if (SDL_WasInit(0) == 0) SDL_Quit();
    delete d;
}

namespace {

// Audio back ends print their own complaints when there is no device; the
// user gets our one line instead.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved < 0) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

}  // namespace

AudioDevicePtr audio_open(int wanted_rate_hz, std::string& error) {
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    AudioDevicePtr d(new AudioDevice);
    SDL_AudioSpec want{};
    want.freq = wanted_rate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // The device may pick its own rate; the resampler follows it.
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (d->id == 0) {
        error = SDL_GetError();
        return nullptr;
    }
    d->rate_hz = have.freq;
    return d;
}

int audio_rate_hz(const AudioDevice& d) { return d.rate_hz; }

void audio_queue(AudioDevice& d, const int16_t* samples, size_t frames) {
    SDL_QueueAudio(d.id, samples, static_cast<Uint32>(frames * kAudioChannels * sizeof(int16_t)));
    if (!d.started) {
        SDL_PauseAudioDevice(d.id, 0);
        d.started = true;
    }
}

void audio_pause(AudioDevice& d, bool paused) {
    if (d.started) SDL_PauseAudioDevice(d.id, paused ? 1 : 0);
}

size_t audio_queued_frames(const AudioDevice& d) {
    return SDL_GetQueuedAudioSize(d.id) / (kAudioChannels * sizeof(int16_t));
}

void audio_clear(AudioDevice& d) { SDL_ClearQueuedAudio(d.id); }

}  // namespace front
