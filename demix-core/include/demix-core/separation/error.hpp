/*
 * Defines the one error value that the separation functions hand back through std::expected. It is
 * a flat record rather than a variant: kind selects the case, and the other fields carry meaning
 * only for the kinds noted beside them, so read kind first. The static factories pair a kind with
 * its details.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace demix_core::separation {

// The separation back end's error; fmt_separation_error renders its one-line message.
struct SeparationError {
    enum class Kind : std::uint8_t {
        Cancelled = 0,
        Io = 1,
        Decode = 2,
        Encode = 3,
        UnsupportedFormat = 4,
        UnsupportedSampleRate = 5,
        UnsupportedChannelLayout = 6,
        InvalidInput = 7,
        Resample = 8,
        Allocation = 9,
        ScratchStorage = 10,
        ModelNotFound = 11,
        IntegrityMismatch = 12,
        BackendUnavailable = 13,
        Inference = 14,
        StemNotFound = 15,
    };

    // cancelled() returns a default-built value, so this default must stay Cancelled.
    Kind kind = Kind::Cancelled;
    std::string text;             // the detail of the text-carrying variants; Allocation's what
    std::error_code io;           // Io
    std::uint32_t sample_rate = 0;  // UnsupportedSampleRate
    std::uint64_t bytes = 0;      // Allocation; ScratchStorage's required count
    std::uint64_t available = 0;  // ScratchStorage
    std::filesystem::path location;  // ScratchStorage
    std::string expected, actual;    // IntegrityMismatch

    static SeparationError cancelled() { return {}; }
    static SeparationError io_error(std::error_code code);
    // For kinds described by text alone; inference() goes through it.
    static SeparationError with_text(Kind kind, std::string detail);
    static SeparationError unsupported_sample_rate(std::uint32_t rate);
    static SeparationError allocation(std::string what, std::uint64_t bytes);
    static SeparationError scratch_storage(std::filesystem::path location, std::uint64_t required, std::uint64_t available);
    // Both digests are plain strings, so swapped arguments would still compile; the expected one
    // comes first.
    static SeparationError integrity_mismatch(std::string expected, std::string actual);
    static SeparationError inference(std::string detail) { return with_text(Kind::Inference, std::move(detail)); }
};

std::string fmt_separation_error(const SeparationError& error);

}  // namespace demix_core::separation
