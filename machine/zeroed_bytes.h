// A fixed-size block of bytes that starts as zeros. It comes from calloc,
// whose large blocks are fresh pages that the kernel zeroes on first
// touch, so a megabyte that a run never writes costs no page faults (a
// std::vector writes every byte when it is made).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc {

class ZeroedBytes {
public:
    explicit ZeroedBytes(size_t size);
    ZeroedBytes(const ZeroedBytes& other);
    ZeroedBytes& operator=(const ZeroedBytes& other);
    ZeroedBytes(ZeroedBytes&& other) noexcept = default;
    ZeroedBytes& operator=(ZeroedBytes&& other) noexcept = default;

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace pc
