/*
 * Hands sound from one producing thread to one consuming thread through a bounded queue. Pushes
 * copy samples into filling without taking the lock; once it is large enough, or the voice count
 * changes, queue_filling moves it under the mutex into queue, and worker_loop consumes it unlocked
 * and returns its buffer to spare. Because filling is unguarded, push and drain must be called
 * from the same thread. Deleting the worker empties queue but does not queue filling, so a drain
 * has to come first if the last samples are to be consumed.
 */
#include "host/front/audio_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace front {

namespace {

// Blocks are gathered to about 65536 frames (256 KB) before the thread is
// woken: a wake-up per retrace's block would cost more than it saves.
constexpr size_t kGatherFrames = size_t{1} << 16;
constexpr size_t kMaxQueuedBlocks = 3;
constexpr int kStereo = 2;

struct Block {
    std::vector<int16_t> samples;
    uint32_t active_voices = 0;
};

}  // namespace

struct AudioWorker {
    AudioConsumer consume;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> queue;    // handed over, not yet consumed, in order
    std::vector<Block> spare;   // consumed, for reuse
    Block filling;              // gathered on the PC's side, not yet queued
    bool busy = false;          // the thread is consuming a block
    bool ending = false;
    std::thread thread;
};

namespace {

void worker_loop(AudioWorker& w) {
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.changed.wait(lock, [&w] { return w.ending || !w.queue.empty(); });
        // Tested after the wait so that ending does not cut the queue short: with ending set and
        // two blocks left, both are consumed before the thread returns.
        if (w.queue.empty()) return;
        Block block = std::move(w.queue.front());
        w.queue.pop_front();
        // Marks the time when the block has left queue but is not yet consumed; without it a drain
        // could return in the middle of the last block.
        w.busy = true;
        lock.unlock();
        w.consume(block.samples.data(), block.samples.size() / kStereo, block.active_voices);
        lock.lock();
        w.busy = false;
        w.spare.push_back(std::move(block));
        w.changed.notify_all();
    }
}

}  // namespace

void AudioWorkerDeleter::operator()(AudioWorker* w) const {
    if (!w) return;
    {
        std::lock_guard lock(w->mutex);
        w->ending = true;
    }
    w->changed.notify_all();
    if (w->thread.joinable()) w->thread.join();
    delete w;
}

AudioWorkerPtr audio_worker_start(AudioConsumer consume) {
    AudioWorkerPtr w(new AudioWorker);
    w->consume = std::move(consume);
    w->thread = std::thread(worker_loop, std::ref(*w));
    return w;
}

namespace {

void queue_filling(AudioWorker& w) {
    if (w.filling.samples.empty()) return;
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&w] { return w.queue.size() < kMaxQueuedBlocks; });
    w.queue.push_back(std::move(w.filling));
    w.filling = Block{};
    if (!w.spare.empty()) {
        w.filling = std::move(w.spare.back());
        w.spare.pop_back();
        w.filling.samples.clear();
    }
    w.changed.notify_all();
}

}  // namespace

void audio_worker_push(AudioWorker& w, const int16_t* samples, size_t frames, uint32_t active_voices) {
    // A block carries a single voice count, so a change closes the one being gathered: 1000 frames
    // at 14 voices followed by 500 at 20 become two blocks.
    if (w.filling.active_voices != active_voices) queue_filling(w);
    w.filling.active_voices = active_voices;
    w.filling.samples.insert(w.filling.samples.end(), samples, samples + frames * kStereo);
    if (w.filling.samples.size() >= kGatherFrames * kStereo) queue_filling(w);
}

void audio_worker_drain(AudioWorker& w) {
    queue_filling(w);
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&w] { return w.queue.empty() && !w.busy; });
}

}  // namespace front
