// The MP4's AAC encoded in chunks side by side, so that one encoder no
// longer sets the pace of a recording. Each chunk's encoder starts a few
// frames early and runs a few frames past its end; of its packets only the
// chunk's own are kept, so that every kept packet saw the same sound around
// it as one encoder over the whole would have, and the pieces join without
// a seam beyond the codec's own noise. The chunking is fixed by the frame
// count alone, so the file does not depend on how the threads ran.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace front {

struct AacChunkSettings {
    int rate_hz = 44100;
    int channels = 2;
    int64_t bit_rate = 192000;
    bool global_header = true;   // the container keeps the decoder's configuration
    int chunk_frames = 128;      // AAC frames (1024 samples) per chunk; 0: one encoder
    int threads = 0;             // chunks encoded at once; 0: from the machine's cores
};

struct AacChunks;
struct AacChunksDeleter {
    void operator()(AacChunks* chunks) const;  // waits for running chunks, drops their packets
};
using AacChunksPtr = std::unique_ptr<AacChunks, AacChunksDeleter>;

// The encoder that every chunk opens, ready for the stream's parameters
// (avcodec_parameters_from_context). Null with the reason in error.
AacChunksPtr aac_chunks_open(const AacChunkSettings& settings, AVCodecContext*& parameters, std::string& error);

// Interleaved int16 frames, in order. Packets of the chunks finished so
// far are appended to out in stream order (time base 1 / rate).
bool aac_chunks_write(AacChunks& chunks, const int16_t* samples, size_t frames, std::vector<AVPacket*>& out,
                      std::string& error);

// The rest, waiting for every chunk.
bool aac_chunks_finish(AacChunks& chunks, std::vector<AVPacket*>& out, std::string& error);

}  // namespace front
