#pragma once

#include <string>

namespace pitch_core::transcription {

// The error of every pitch back end operation; message() is its one-line display text.
class TranscriptionError {
public:
    enum class Kind { Resample, Cancelled, BackendUnavailable, AnalysisFailed };

    // Carries the resampler's own message, shown unchanged.
    static TranscriptionError resample(std::string resample_message) { return {Kind::Resample, std::move(resample_message)}; }
    static TranscriptionError cancelled() { return {Kind::Cancelled, {}}; }
    static TranscriptionError backend_unavailable(std::string text) { return {Kind::BackendUnavailable, std::move(text)}; }
    static TranscriptionError analysis_failed(std::string text) { return {Kind::AnalysisFailed, std::move(text)}; }

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    std::string message() const;

private:
    TranscriptionError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

}  // namespace pitch_core::transcription
