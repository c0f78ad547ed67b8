// The card's sound handled on a thread of its own: the PC hands each block
// over (copied) and runs on while the rate conversion, post-processing and
// file writing of the blocks before it go on beside it, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace front {

using AudioConsumer = std::function<void(const int16_t* samples, size_t frames, uint32_t active_voices)>;

struct AudioWorker;
struct AudioWorkerDeleter {
    void operator()(AudioWorker* worker) const;  // waits for the blocks handed over
};
using AudioWorkerPtr = std::unique_ptr<AudioWorker, AudioWorkerDeleter>;

AudioWorkerPtr audio_worker_start(AudioConsumer consume);

// Queues a copy of the block; waits while a few blocks are already queued,
// so that memory stays bounded when the consumer is the slower side.
void audio_worker_push(AudioWorker& worker, const int16_t* samples, size_t frames, uint32_t active_voices);

// Returns once every block handed over has been consumed.
void audio_worker_drain(AudioWorker& worker);

}  // namespace front
