/*
 * Owns the memory behind the transform buffers. Every allocation comes zeroed from fftwf_malloc,
 * for the alignment the plans expect, and so must be released with fftwf_free. An empty buffer is
 * a null pointer with size 0, the state a moved-from buffer is left in.
 */
#include <fftw3.h>

#include <cstring>
#include <new>
#include <utility>

#include "fft-core/transform.hpp"

namespace fft_core::transform {
namespace {

template <typename T>
T* allocate_zeroed(std::size_t count) {
    if (count == 0) return nullptr;
    // Without this check the byte count could wrap and yield a block far smaller than size_
    // claims.
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* memory = fftwf_malloc(count * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    std::memset(memory, 0, count * sizeof(T));
    return static_cast<T*>(memory);
}

}  // namespace

template <typename T>
AlignedBuffer<T>::AlignedBuffer(std::size_t count) : data_(allocate_zeroed<T>(count)), size_(count) {}

template <typename T>
AlignedBuffer<T>::AlignedBuffer(const AlignedBuffer& other)
    : data_(allocate_zeroed<T>(other.size_)), size_(other.size_) {
    if (size_ != 0) std::memcpy(data_, other.data_, size_ * sizeof(T));
}

template <typename T>
AlignedBuffer<T>& AlignedBuffer<T>::operator=(const AlignedBuffer& other) {
    // The copy is made first and then moved in, so a failed allocation leaves the target
    // unchanged.
    if (this != &other) *this = AlignedBuffer(other);
    return *this;
}

template <typename T>
AlignedBuffer<T>::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

template <typename T>
AlignedBuffer<T>& AlignedBuffer<T>::operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
        fftwf_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

template <typename T>
AlignedBuffer<T>::~AlignedBuffer() {
    fftwf_free(data_);
}

// The member definitions are visible only here, so another element type needs its own line.
template class AlignedBuffer<float>;
template class AlignedBuffer<std::complex<float>>;

}  // namespace fft_core::transform
