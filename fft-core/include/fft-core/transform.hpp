#pragma once

// Fourier transforms for every analysis in the program, over FFTW 3 (single precision).
//
//   auto plan = fft_core::plan_real_forward(1024);        // or plan_complex(n, Direction)
//   if (!plan) return plan.error().message();
//   fft_core::RealBuffer in = plan->make_input();          // zeroed, FFTW-aligned
//   fft_core::ComplexBuffer out = plan->make_output();     // n / 2 + 1 bins for real input
//   ... fill in ...
//   if (auto done = plan->execute(in, out); !done) ...
//
// - Plans of any length n >= 1: real-to-complex forward, complex forward and complex
//   inverse. Power-of-two lengths take FFTW's fastest kernels.
// - Transforms are unnormalised: inverse(forward(x)) = n x.
// - Plans are made with FFTW_ESTIMATE and never load or keep wisdom, so one length always
//   gets the same algorithm and so the same results, run after run.
// - FFTW's planner is not thread-safe. Making and destroying plans goes through one
//   process-wide lock inside this component; nothing else may call fftwf_plan_* or
//   fftwf_destroy_plan.
// - A plan is an immutable shared handle: copies share one FFTW plan, destroyed with the
//   last copy. Execution takes the lock-free new-array path, so one plan may run on many
//   threads at once as long as each call brings its own buffers.
// - Execution is out of place and leaves the input unchanged. Buffers must be this
//   component's buffer types (their alignment is what the plan was made for) and have the
//   plan's lengths; anything else is an FftError, never undefined behaviour.

#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace fft_core::transform {

class FftError {
public:
    explicit FftError(std::string text) : text_(std::move(text)) {}
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const FftError&, const FftError&) = default;

private:
    std::string text_;
};

// A zeroed, FFTW-aligned array of T (float or std::complex<float>).
template <typename T>
class AlignedBuffer {
public:
    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer(std::size_t count);
    AlignedBuffer(const AlignedBuffer& other);
    AlignedBuffer& operator=(const AlignedBuffer& other);
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    ~AlignedBuffer();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    std::span<T> span() noexcept { return {data_, size_}; }
    std::span<const T> span() const noexcept { return {data_, size_}; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

using RealBuffer = AlignedBuffer<float>;
using ComplexBuffer = AlignedBuffer<std::complex<float>>;

struct PlanHandle;  // owns one FFTW plan; destroyed under the planner lock

// Forward real-to-complex transform of `size` points into size / 2 + 1 bins.
class RealForwardPlan {
public:
    std::size_t size() const noexcept { return size_; }
    std::size_t output_size() const noexcept { return size_ / 2 + 1; }
    RealBuffer make_input() const { return RealBuffer(size_); }
    ComplexBuffer make_output() const { return ComplexBuffer(output_size()); }
    std::expected<void, FftError> execute(const RealBuffer& input, ComplexBuffer& output) const;

private:
    friend std::expected<RealForwardPlan, FftError> plan_real_forward(std::size_t size);
    RealForwardPlan(std::shared_ptr<const PlanHandle> handle, std::size_t size) noexcept
        : handle_(std::move(handle)), size_(size) {}
    std::shared_ptr<const PlanHandle> handle_;
    std::size_t size_;
};

enum class Direction { forward, inverse };

// Complex transform of `size` points; forward uses e^(-2 pi i jk / n), inverse e^(+2 pi i jk / n).
class ComplexPlan {
public:
    std::size_t size() const noexcept { return size_; }
    Direction direction() const noexcept { return direction_; }
    ComplexBuffer make_buffer() const { return ComplexBuffer(size_); }
    std::expected<void, FftError> execute(const ComplexBuffer& input, ComplexBuffer& output) const;

private:
    friend std::expected<ComplexPlan, FftError> plan_complex(std::size_t size, Direction direction);
    ComplexPlan(std::shared_ptr<const PlanHandle> handle, std::size_t size, Direction direction) noexcept
        : handle_(std::move(handle)), size_(size), direction_(direction) {}
    std::shared_ptr<const PlanHandle> handle_;
    std::size_t size_;
    Direction direction_;
};

std::expected<RealForwardPlan, FftError> plan_real_forward(std::size_t size);
std::expected<ComplexPlan, FftError> plan_complex(std::size_t size, Direction direction);

// True for 1, 2, 4, 8, ...
constexpr bool is_power_of_two(std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace fft_core::transform

namespace fft_core {
using transform::ComplexBuffer;
using transform::ComplexPlan;
using transform::Direction;
using transform::FftError;
using transform::is_power_of_two;
using transform::plan_complex;
using transform::plan_real_forward;
using transform::RealBuffer;
using transform::RealForwardPlan;
}  // namespace fft_core
