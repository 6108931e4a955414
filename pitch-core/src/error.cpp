/*
 * Builds the readable text of a transcription error from its kind and detail; resampling details
 * stand without a prefix, and a cancel ignores its detail.
 */
#include "pitch-core/transcription/error.hpp"

namespace pitch_core::transcription {

std::string TranscriptionError::message() const {
    switch (kind_) {
        case Kind::Resample:
            return detail_;
        case Kind::Cancelled:
            return "operation cancelled";
        case Kind::BackendUnavailable:
            return "backend unavailable: " + detail_;
        case Kind::AnalysisFailed:
            return "analysis failed: " + detail_;
    }
    return detail_;
}

}  // namespace pitch_core::transcription
