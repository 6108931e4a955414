#pragma once

#include <cstdint>
#include <vector>

namespace velmora_dsp::features::period {

// A legacy estimator's tempo hypothesis.
struct BpmCandidate {
    float bpm = 0.0f;
    float confidence = 0.0f;  // in [0, 1]

    friend bool operator==(const BpmCandidate&, const BpmCandidate&) = default;
};

struct BpmEstimate {
    float bpm = 0.0f;
    float confidence = 0.0f;
    std::uint32_t method_agreement = 0;

    friend bool operator==(const BpmEstimate&, const BpmEstimate&) = default;
};

struct TempogramCandidate {
    float bpm = 0.0f;
    float score = 0.0f;
    float fft_norm = 0.0f;       // FFT support in [0, 1]
    float autocorr_norm = 0.0f;  // autocorrelation support in [0, 1]
    bool selected = false;

    friend bool operator==(const TempogramCandidate&, const TempogramCandidate&) = default;
};

// A tempogram estimate with its scored candidates, highest score first.
struct TempogramEstimate {
    float bpm = 0.0f;
    float confidence = 0.0f;
    std::uint32_t method_agreement = 0;
    std::vector<TempogramCandidate> candidates;

    BpmEstimate estimate() const { return {bpm, confidence, method_agreement}; }
};

}  // namespace velmora_dsp::features::period
