/*
 * Checks the FFT plans against a slow double-precision transform summed from the definition, and
 * checks the buffers they work on. The accuracy tests make a plan for a length, have it make
 * matching buffers, fill the input with a repeatable signal, execute, and compare within a
 * tolerance that grows with the length. The remaining tests pin refused lengths and buffers,
 * copied plans, buffer copy and move, and use from several threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "fft-core/transform.hpp"

namespace {

using namespace fft_core;

// Quadratic in the length and unscaled; sign -1 is the forward transform. Reducing k * t modulo n
// keeps the angle below one turn without changing the factor: for n = 8, k = 3, t = 5, 15 becomes
// 7, so the factor sits at 7/8 of a turn.
std::vector<std::complex<double>> naive_dft(const std::vector<std::complex<double>>& x, int sign) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar(1.0, sign * 2.0 * std::numbers::pi * double(k * t % n) / double(n));
    return out;
}

float test_value(std::size_t t) { return std::sin(0.37f * float(t)) + 0.25f * std::cos(1.9f * float(t) + 0.3f); }

TEST(RealForwardPlan, MatchesTheDefinitionForAnyLength) {
    for (std::size_t n : {1u, 2u, 7u, 16u, 1000u, 1024u}) {
        SCOPED_TRACE(n);
        auto plan = plan_real_forward(n);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->size(), n);
        RealBuffer in = plan->make_input();
        ComplexBuffer out = plan->make_output();
        // Bins above n / 2 of a real signal mirror the lower ones as conjugates, so n / 2 + 1 are
        // enough: 4 for n = 7, 501 for n = 1000.
        ASSERT_EQ(out.size(), n / 2 + 1);
        std::vector<std::complex<double>> x(n);
        // The reference widens the float already stored in the plan's input, so both transforms
        // start from identical values.
        for (std::size_t t = 0; t < n; ++t) x[t] = in[t] = test_value(t);
        ASSERT_TRUE(plan->execute(in, out));
        const auto want = naive_dft(x, -1);
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_NEAR(out[k].real(), want[k].real(), 2e-3 * std::sqrt(double(n))) << k;
            EXPECT_NEAR(out[k].imag(), want[k].imag(), 2e-3 * std::sqrt(double(n))) << k;
        }
        for (std::size_t t = 0; t < n; ++t) EXPECT_EQ(in[t], test_value(t)) << "input kept";
    }
}

TEST(ComplexPlan, ForwardMatchesTheDefinitionAndInverseIsUnnormalised) {
    for (std::size_t n : {1u, 5u, 12u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        auto forward = plan_complex(n, Direction::forward);
        auto inverse = plan_complex(n, Direction::inverse);
        ASSERT_TRUE(forward && inverse);
        EXPECT_EQ(inverse->direction(), Direction::inverse);
        ComplexBuffer in = forward->make_buffer(), spectrum = forward->make_buffer(), back = inverse->make_buffer();
        std::vector<std::complex<double>> x(n);
        for (std::size_t t = 0; t < n; ++t) {
            in[t] = {test_value(t), test_value(t + 11)};
            x[t] = in[t];
        }
        ASSERT_TRUE(forward->execute(in, spectrum));
        const auto want = naive_dft(x, -1);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(spectrum[k].real(), want[k].real(), 2e-3 * std::sqrt(double(n)));
            EXPECT_NEAR(spectrum[k].imag(), want[k].imag(), 2e-3 * std::sqrt(double(n)));
        }
        ASSERT_TRUE(inverse->execute(spectrum, back));
        for (std::size_t t = 0; t < n; ++t) {
            // Neither direction divides by n, so the round trip returns n times the input: at n =
            // 64 a 0.5 comes back as 32, give or take 0.064.
            EXPECT_NEAR(back[t].real(), float(n) * in[t].real(), 1e-3 * double(n));
            EXPECT_NEAR(back[t].imag(), float(n) * in[t].imag(), 1e-3 * double(n));
        }
    }
}

TEST(Plans, RejectBadLengthsAndBuffers) {
    EXPECT_EQ(plan_real_forward(0).error().message(), "FFT length must be nonzero");
    EXPECT_EQ(plan_complex(0, Direction::inverse).error().message(), "FFT length must be nonzero");

    auto real = plan_real_forward(8);
    ASSERT_TRUE(real);
    RealBuffer short_in(4);
    ComplexBuffer out = real->make_output();
    EXPECT_EQ(real->execute(short_in, out).error().message(), "FFT input has 4 values, plan expects 8");
    RealBuffer in = real->make_input();
    // Too long is refused as well as too short: 8 real samples need exactly 8 / 2 + 1 = 5 bins.
    ComplexBuffer long_out(8);
    EXPECT_EQ(real->execute(in, long_out).error().message(), "FFT output has 8 values, plan expects 5");

    auto complex = plan_complex(8, Direction::forward);
    ASSERT_TRUE(complex);
    ComplexBuffer buffer = complex->make_buffer();
    // The buffer has the right length for both sides, so the refusal has to come from the aliasing
    // check.
    EXPECT_EQ(complex->execute(buffer, buffer).error().message(), "FFT input and output must be distinct buffers");
    ComplexBuffer empty;
    EXPECT_FALSE(complex->execute(empty, buffer));
}

TEST(Plans, CopiesShareOneTransformAndOutliveTheOriginal) {
    std::optional<RealForwardPlan> copy;
    {
        auto plan = plan_real_forward(16);
        ASSERT_TRUE(plan);
        copy = *plan;
    }
    RealBuffer in = copy->make_input();
    in[0] = 1.0f;
    ComplexBuffer out = copy->make_output();
    ASSERT_TRUE(copy->execute(in, out));
    // A unit impulse at index 0 has a spectrum of exactly 1 in all 9 bins, so no tolerance is
    // needed.
    for (const auto& bin : out) EXPECT_EQ(bin, std::complex<float>(1.0f, 0.0f));
}

TEST(AlignedBuffer, IsZeroedAndCopiesDeeply) {
    RealBuffer a(5);
    for (float v : a) EXPECT_EQ(v, 0.0f);
    a[2] = 3.0f;
    RealBuffer b = a;
    b[2] = 4.0f;
    EXPECT_EQ(a[2], 3.0f);
    RealBuffer c = std::move(b);
    EXPECT_EQ(c[2], 4.0f);
    EXPECT_TRUE(b.empty());
}

// Planning from many threads at once, and one shared plan executed from many threads,
// give the same result as a single thread (and stay clean under ThreadSanitizer).
TEST(Plans, ArePlannedAndRunConcurrently) {
    auto shared = plan_real_forward(1024);
    ASSERT_TRUE(shared);
    RealBuffer in = shared->make_input();
    for (std::size_t t = 0; t < in.size(); ++t) in[t] = test_value(t);
    ComplexBuffer reference = shared->make_output();
    ASSERT_TRUE(shared->execute(in, reference));

    constexpr int threads = 6;
    // One slot per worker, so counting needs no lock; the slots are read after the joins.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
            for (int round = 0; round < 20; ++round) {
                // Lengths overlap between workers, so the same one can be planned at once: worker
                // 0 in round 3 and worker 1 in round 0 both ask for 67.
                auto own = plan_complex(std::size_t(64 + w * 3 + round), Direction::forward);
                if (!own) ++mismatches[w];
                ComplexBuffer out = shared->make_output();
                if (!shared->execute(in, out)) ++mismatches[w];
                for (std::size_t k = 0; k < out.size(); ++k)
                    if (out[k] != reference[k]) ++mismatches[w];
            }
        });
    }
    for (auto& t : pool) t.join();
    for (int w = 0; w < threads; ++w) EXPECT_EQ(mismatches[w], 0) << w;
}

}  // namespace
