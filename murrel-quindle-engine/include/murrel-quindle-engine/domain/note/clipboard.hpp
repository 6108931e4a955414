#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::domain::note {

// A copied note, relative to the earliest copied note; pasted notes get fresh ids.
struct ClipNote {
    std::uint64_t offset_ms = 0;
    std::uint64_t duration_ms = 0;
    std::int32_t pitch = 0;
    std::uint8_t velocity = 0;
    float confidence = 0.0f;
    std::size_t string = 0;
    std::uint8_t fret = 0;
    std::optional<float> bend_cents;
    NoteTechnique technique = NoteTechnique::Normal;
    std::optional<std::string> source_stem;

    friend bool operator==(const ClipNote&, const ClipNote&) = default;
};

std::vector<ClipNote> clip_selected_notes(std::span<const BassNote> notes, const NoteSelection& selection);

// The counter has no room for the ids a paste needs.
struct NoteIdsExhausted {
    std::size_t needed = 0;
    std::string message() const;
};

// New notes in clipboard order, ids continuing from the counter. All or nothing: when the
// counter cannot give every note an id, nothing is pasted and the counter stays.
std::expected<std::vector<BassNote>, NoteIdsExhausted> paste_clip_notes(std::span<const ClipNote> clip,
                                                                        std::uint64_t paste_ms,
                                                                        std::uint64_t end_limit_ms, BassTuning tuning,
                                                                        std::uint64_t& note_id_counter);

}  // namespace murrel_quindle_engine::domain::note
