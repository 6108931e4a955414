#pragma once

#include <expected>
#include <string>

namespace velmora_dsp {

enum class AnalysisErrorKind { InvalidInput, Decoding, Processing, NotImplemented, Numerical };

// The one error of every velmora stage: a kind and its message text.
struct AnalysisError {
    AnalysisErrorKind kind = AnalysisErrorKind::Processing;
    std::string message;

    static AnalysisError invalid_input(std::string text) { return {AnalysisErrorKind::InvalidInput, std::move(text)}; }
    static AnalysisError processing(std::string text) { return {AnalysisErrorKind::Processing, std::move(text)}; }
    static AnalysisError numerical(std::string text) { return {AnalysisErrorKind::Numerical, std::move(text)}; }

    // "Invalid input: Empty audio samples" and the like.
    std::string describe() const;

    friend bool operator==(const AnalysisError&, const AnalysisError&) = default;
};

template <class T>
using Expected = std::expected<T, AnalysisError>;

inline std::unexpected<AnalysisError> fail(AnalysisError error) { return std::unexpected(std::move(error)); }

}  // namespace velmora_dsp
