// The default audio device (SDL2), fed by a queue: interleaved stereo int16
// at the device's own rate. The queue's fill is the live show's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace front {

struct AudioDevice;
struct AudioDeviceDeleter {
    void operator()(AudioDevice* device) const;
};
using AudioDevicePtr = std::unique_ptr<AudioDevice, AudioDeviceDeleter>;

// Null when there is no audio device; error says why.
AudioDevicePtr audio_open(int wanted_rate_hz, std::string& error);

int audio_rate_hz(const AudioDevice& device);
void audio_queue(AudioDevice& device, const int16_t* samples, size_t frames);
// Holds or resumes playback; the queue keeps what it has.
void audio_pause(AudioDevice& device, bool paused);
// Frames queued and not yet played.
size_t audio_queued_frames(const AudioDevice& device);
// Drops what is queued and not yet played (a seek).
void audio_clear(AudioDevice& device);

}  // namespace front
