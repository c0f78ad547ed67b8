// Zero-filled byte blocks from calloc.
#include "machine/zeroed_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pc {

namespace {

uint8_t* zeroed(size_t size) {
    // At least one byte, so that data() is never null.
    auto* p = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void ZeroedBytes::Free::operator()(uint8_t* p) const { std::free(p); }

ZeroedBytes::ZeroedBytes(size_t size) : bytes_(zeroed(size)), size_(size) {}

ZeroedBytes::ZeroedBytes(const ZeroedBytes& other) : bytes_(zeroed(other.size_)), size_(other.size_) {
    if (size_) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
}

ZeroedBytes& ZeroedBytes::operator=(const ZeroedBytes& other) {
    if (this != &other) *this = ZeroedBytes(other);
    return *this;
}

}  // namespace pc
