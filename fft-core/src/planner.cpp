/*
 * Wraps FFTW's single-precision one-dimensional plans. The two planning functions check the
 * length, plan on temporary buffers and hand the result to a plan object that keeps it in a shared
 * PlanHandle. execute checks the caller's buffers and runs the stored plan on them, so the
 * temporary ones need not outlive planning. Creating and destroying plans goes through one lock
 * while execution takes none, so threads can run one plan together if each brings its own buffers.
 */
#include <fftw3.h>

#include <climits>
#include <mutex>

#include "fft-core/transform.hpp"

namespace fft_core::transform {

// FFTW's planner (plan creation and destruction) is not thread-safe; execution is.
static std::mutex& planner_lock() {
    // A local static is built on first use, so the lock is ready even for a plan made during
    // static initialisation.
    static std::mutex lock;
    return lock;
}

// Owns one FFTW plan. Copying is deleted because two owners would destroy the same plan twice;
// plan objects share a handle through shared_ptr, and the last one to go frees it.
struct PlanHandle {
    fftwf_plan plan;
    explicit PlanHandle(fftwf_plan p) noexcept : plan(p) {}
    PlanHandle(const PlanHandle&) = delete;
    PlanHandle& operator=(const PlanHandle&) = delete;
    ~PlanHandle() {
        // The mutex is not recursive, so a handle must not be released by a thread that already
        // holds the lock.
        std::lock_guard guard(planner_lock());
        fftwf_destroy_plan(plan);
    }
};

namespace {

std::expected<int, FftError> checked_length(std::size_t size) {
    if (size == 0) return std::unexpected(FftError("FFT length must be nonzero"));
    // FFTW takes the length as an int, so a larger size would be narrowed by the cast below.
    if (size > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(FftError("FFT length " + std::to_string(size) + " is too large"));
    return static_cast<int>(size);
}

// std::complex<float> is laid out as two floats, real then imaginary, which matches fftwf_complex.
fftwf_complex* as_fftw(std::complex<float>* p) noexcept { return reinterpret_cast<fftwf_complex*>(p); }

std::expected<void, FftError> check_buffers(const void* input, std::size_t input_size, std::size_t want_input,
                                            const void* output, std::size_t output_size, std::size_t want_output) {
    if (input_size != want_input)
        return std::unexpected(FftError("FFT input has " + std::to_string(input_size) + " values, plan expects " +
                                        std::to_string(want_input)));
    if (output_size != want_output)
        return std::unexpected(FftError("FFT output has " + std::to_string(output_size) + " values, plan expects " +
                                        std::to_string(want_output)));
    // The plans are made with two separate buffers, and FFTW requires an out-of-place plan to be
    // run out of place.
    if (input == output) return std::unexpected(FftError("FFT input and output must be distinct buffers"));
    return {};
}

// The planning buffers only fix the alignment FFTW plans for; our buffers all share it.
// FFTW_ESTIMATE never touches them.
constexpr unsigned plan_flags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

}  // namespace

std::expected<RealForwardPlan, FftError> plan_real_forward(std::size_t size) {
    const auto n = checked_length(size);
    if (!n) return std::unexpected(n.error());
    RealBuffer in(size);
    // The spectrum of real input is conjugate-symmetric, so size / 2 + 1 bins hold all of it: 1024
    // points give 513.
    ComplexBuffer out(size / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard guard(planner_lock());
        plan = fftwf_plan_dft_r2c_1d(*n, in.data(), as_fftw(out.data()), plan_flags);
    }
    if (plan == nullptr)
        return std::unexpected(FftError("no real-to-complex plan for " + std::to_string(size) + " points"));
    return RealForwardPlan(std::make_shared<const PlanHandle>(plan), size);
}

std::expected<ComplexPlan, FftError> plan_complex(std::size_t size, Direction direction) {
    const auto n = checked_length(size);
    if (!n) return std::unexpected(n.error());
    ComplexBuffer in(size);
    ComplexBuffer out(size);
    // Neither direction scales its result, so a forward run followed by a backward one returns the
    // input times size.
    const int sign = direction == Direction::forward ? FFTW_FORWARD : FFTW_BACKWARD;
    fftwf_plan plan;
    {
        std::lock_guard guard(planner_lock());
        plan = fftwf_plan_dft_1d(*n, as_fftw(in.data()), as_fftw(out.data()), sign, plan_flags);
    }
    if (plan == nullptr)
        return std::unexpected(FftError("no complex plan for " + std::to_string(size) + " points"));
    return ComplexPlan(std::make_shared<const PlanHandle>(plan), size, direction);
}

std::expected<void, FftError> RealForwardPlan::execute(const RealBuffer& input, ComplexBuffer& output) const {
    if (auto ok = check_buffers(input.data(), input.size(), size_, output.data(), output.size(), output_size()); !ok)
        return ok;
    // The plan preserves its input, so the cast only satisfies FFTW's signature.
    fftwf_execute_dft_r2c(handle_->plan, const_cast<float*>(input.data()), as_fftw(output.data()));
    return {};
}

std::expected<void, FftError> ComplexPlan::execute(const ComplexBuffer& input, ComplexBuffer& output) const {
    if (auto ok = check_buffers(input.data(), input.size(), size_, output.data(), output.size(), size_); !ok)
        return ok;
    // Casting away const relies on FFTW_PRESERVE_INPUT in plan_flags, as in the real transform.
    fftwf_execute_dft(handle_->plan, as_fftw(const_cast<std::complex<float>*>(input.data())),
                      as_fftw(output.data()));
    return {};
}

}  // namespace fft_core::transform
