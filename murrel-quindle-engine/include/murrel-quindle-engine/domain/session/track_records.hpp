#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrel_quindle_engine::domain::session {

// One note of a string list of the bass tab (times in seconds).
struct TabNote {
    std::optional<std::uint64_t> note_index;  // position of the note in the list it was made from
    double start = 0.0;
    double duration = 0.0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t fret = 0;

    friend bool operator==(const TabNote&, const TabNote&) = default;
};

// The stored form of a session note.
struct TranscribedNote {
    std::string id;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::int32_t pitch = 0;
    std::uint8_t velocity = 0;
    float confidence = 0.0f;
    std::optional<std::uint64_t> string;
    std::optional<std::uint8_t> fret;
    std::optional<float> bend_cents;
    std::optional<std::string> technique;
    std::optional<std::string> source_stem;

    friend bool operator==(const TranscribedNote&, const TranscribedNote&) = default;
};

struct DrumHit {
    std::string kind;
    std::uint64_t start_ms = 0;
    std::uint8_t velocity = 0;
    float confidence = 0.0f;

    friend bool operator==(const DrumHit&, const DrumHit&) = default;
};

struct TranscriptionTrack {
    std::string id;
    std::string instrument;
    std::optional<std::string> tuning;
    std::vector<TranscribedNote> notes;
    std::vector<DrumHit> drum_hits;

    friend bool operator==(const TranscriptionTrack&, const TranscriptionTrack&) = default;
};

}  // namespace murrel_quindle_engine::domain::session
