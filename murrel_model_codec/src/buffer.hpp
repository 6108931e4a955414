#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace murrel_model_codec::detail {

// A fixed work buffer; empty when the allocation failed, which callers report as a failure.
class Buffer {
public:
    explicit Buffer(std::size_t size) : data_(new (std::nothrow) std::byte[size]), size_(data_ ? size : 0) {}
    explicit operator bool() const noexcept { return data_ != nullptr; }
    std::span<std::byte> span() noexcept { return {data_.get(), size_}; }
    std::byte* data() noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    std::unique_ptr<std::byte[]> data_;
    std::size_t size_;
};

}  // namespace murrel_model_codec::detail
