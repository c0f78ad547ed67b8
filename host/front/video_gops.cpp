// Groups of pictures on threads of their own, joined in order.
#include "host/front/video_gops.h"

#include <atomic>
#include <deque>
#include <thread>

namespace front {

namespace {

// A group goes on gathering pictures past a keyframe until it holds this
// many: an encoder's start costs as much as a few keyframes.
constexpr size_t kGroupFrames = 16;

// While the thread runs, it alone touches frames, packets and error; the others read them after
// joining it. Only `done` is read earlier, hence the atomic.
struct Group {
    std::vector<AVFrame*> frames;
    std::vector<AVPacket*> packets;
    std::string error;
    std::atomic<bool> done{false};
    std::thread thread;
};

void free_group(Group& g) {
    for (AVFrame*& f : g.frames) av_frame_free(&f);
    for (AVPacket*& p : g.packets) av_packet_free(&p);
    g.frames.clear();
    g.packets.clear();
}

// EAGAIN means the encoder wants another frame and EOF that it is drained; both end the loop as
// success.
bool take_packets(AVCodecContext* c, Group& g) {
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (!p) return false;
        const int rc = avcodec_receive_packet(c, p);
        if (rc < 0) {
            av_packet_free(&p);
            return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
        }
        g.packets.push_back(p);
    }
}

void encode_group(const VideoEncoderOpen& open, Group& g) {
    AVCodecContext* c = open(g.error);
    bool ok = c != nullptr;
    for (AVFrame* f : g.frames) {
        if (!ok) break;
        ok = avcodec_send_frame(c, f) >= 0 && take_packets(c, g);
        av_frame_free(&f);
    }
    g.frames.clear();
    // A null frame tells the encoder that the input has ended, so the packets it held back come
    // out.
    if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && take_packets(c, g);
    if (!ok && g.error.empty()) g.error = "encoding video";
    avcodec_free_context(&c);
    // Set last, so that a join after seeing it has no encoding left to wait for.
    g.done = true;
}

}  // namespace

struct VideoGops {
    VideoEncoderOpen open;
    size_t max_running = 1;
    std::unique_ptr<Group> filling;            // the group being gathered
    std::deque<std::unique_ptr<Group>> running;
};

namespace {

// Only the oldest group is looked at, which keeps the packets in stream order: a later group that
// finishes early waits its turn. On failure, packets already appended stay in out and belong to
// the caller.
bool collect(VideoGops& v, bool wait, std::vector<AVPacket*>& out, std::string& error) {
    while (!v.running.empty() && (wait || v.running.front()->done)) {
        std::unique_ptr<Group> g = std::move(v.running.front());
        v.running.pop_front();
        g->thread.join();
        if (!g->error.empty()) {
            if (error.empty()) error = g->error;
            free_group(*g);
            return false;
        }
        out.insert(out.end(), g->packets.begin(), g->packets.end());
        g->packets.clear();
    }
    return true;
}

bool start_filling(VideoGops& v, std::vector<AVPacket*>& out, std::string& error) {
    if (!v.filling || v.filling->frames.empty()) return true;
    // At the limit this joins every running group, not just the oldest, before the next one
    // starts.
    if (v.running.size() >= v.max_running && !collect(v, true, out, error)) return false;
    Group* g = v.filling.get();
    const VideoEncoderOpen& open = v.open;
    // The thread keeps a reference to v.open and a plain pointer to the group. Both stay valid:
    // moving the unique_ptr into the queue does not move the Group, and the deleter joins before
    // freeing. Several threads may call open at once, so it must allow that.
    g->thread = std::thread([&open, g] { encode_group(open, *g); });
    v.running.push_back(std::move(v.filling));
    return true;
}

}  // namespace

void VideoGopsDeleter::operator()(VideoGops* v) const {
    if (!v) return;
    for (std::unique_ptr<Group>& g : v->running) {
        // Destroying a thread that is still joinable would end the program, so each is joined even
        // though its packets are dropped.
        g->thread.join();
        free_group(*g);
    }
    if (v->filling) free_group(*v->filling);
    delete v;
}

VideoGopsPtr video_gops_open(VideoEncoderOpen open, size_t max_running) {
    VideoGopsPtr v(new VideoGops);
    v->open = std::move(open);
    v->max_running = max_running > 0 ? max_running : 1;
    return v;
}

bool video_gops_frame(VideoGops& v, const AVFrame& frame, bool keyframe, std::vector<AVPacket*>& out,
                      std::string& error) {
    // The first frame opens a group whatever its kind. After that, with a keyframe every 5 frames,
    // the one at frame 15 finds 15 gathered and stays, and the one at frame 20 starts the next
    // group.
    if (!v.filling || (keyframe && v.filling->frames.size() >= kGroupFrames)) {
        if (!start_filling(v, out, error)) return false;
        v.filling = std::make_unique<Group>();
    }
    AVFrame* ref = av_frame_clone(&frame);
    if (!ref) {
        error = "out of memory";
        return false;
    }
    v.filling->frames.push_back(ref);
    return collect(v, false, out, error);
}

bool video_gops_finish(VideoGops& v, std::vector<AVPacket*>& out, std::string& error) {
    return start_filling(v, out, error) && collect(v, true, out, error);
}

}  // namespace front
