/*
 * Builds the error values that the separation code returns through std::expected, and turns them
 * into one line of text. The factories here start from a default SeparationError, set the kind and
 * fill in the fields which that kind needs. fmt_separation_error switches on the kind and reads
 * those same fields back, so a factory and its case must agree on where the data sits.
 */
#include "demix-core/separation/error.hpp"

namespace demix_core::separation {

SeparationError SeparationError::io_error(std::error_code code) {
    SeparationError e;
    e.kind = Kind::Io;
    e.io = code;
    return e;
}

// Suits the kinds whose case prints e.text. With Kind::Io or Kind::UnsupportedSampleRate the
// detail would be stored but not printed, since those cases read other fields.
SeparationError SeparationError::with_text(Kind kind, std::string detail) {
    SeparationError e;
    e.kind = kind;
    e.text = std::move(detail);
    return e;
}

SeparationError SeparationError::unsupported_sample_rate(std::uint32_t rate) {
    SeparationError e;
    e.kind = Kind::UnsupportedSampleRate;
    e.sample_rate = rate;
    return e;
}

// The text names the buffer, so "segment buffers" with 800 bytes prints as "audio allocation
// failed for segment buffers (800 bytes requested)".
SeparationError SeparationError::allocation(std::string what, std::uint64_t bytes) {
    SeparationError e;
    e.kind = Kind::Allocation;
    e.text = std::move(what);
    e.bytes = bytes;
    return e;
}

SeparationError SeparationError::scratch_storage(std::filesystem::path location, std::uint64_t required,
                                                 std::uint64_t available) {
    SeparationError e;
    e.kind = Kind::ScratchStorage;
    e.location = std::move(location);
    // The required size shares the bytes field with allocation(), so its meaning depends on the
    // kind.
    e.bytes = required;
    e.available = available;
    return e;
}

SeparationError SeparationError::integrity_mismatch(std::string expected, std::string actual) {
    SeparationError e;
    e.kind = Kind::IntegrityMismatch;
    e.expected = std::move(expected);
    e.actual = std::move(actual);
    return e;
}

std::string fmt_separation_error(const SeparationError& e) {
    using K = SeparationError::Kind;
    switch (e.kind) {
        case K::Cancelled: return "operation cancelled";
        case K::Io: return "io error: " + e.io.message();
        case K::Decode: return "decode failed: " + e.text;
        case K::Encode: return "encode failed: " + e.text;
        case K::UnsupportedFormat: return "unsupported format: " + e.text;
        case K::UnsupportedSampleRate: return "unsupported sample rate: " + std::to_string(e.sample_rate);
        case K::UnsupportedChannelLayout: return "unsupported channel layout: " + e.text;
        case K::InvalidInput: return "invalid input: " + e.text;
        case K::Resample: return "resample failed: " + e.text;
        case K::Allocation:
            return "audio allocation failed for " + e.text + " (" + std::to_string(e.bytes) + " bytes requested)";
        case K::ScratchStorage:
            return "insufficient scratch storage at " + e.location.string() + ": " + std::to_string(e.bytes) +
                   " bytes required, " + std::to_string(e.available) + " available";
        case K::ModelNotFound: return "model not found: " + e.text;
        case K::IntegrityMismatch: return "model integrity check failed, expected " + e.expected + ", actual " + e.actual;
        case K::BackendUnavailable: return "backend unavailable: " + e.text;
        case K::Inference: return "inference failed: " + e.text;
        case K::StemNotFound: return "stem not found: " + e.text;
    }
    // Reached only when kind holds a value with no case above; the bare text still gives the
    // caller a string.
    return e.text;
}

}  // namespace demix_core::separation
