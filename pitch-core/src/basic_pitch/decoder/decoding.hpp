#pragma once

// The decoder's working state and steps, shared by its source files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription::basic_pitch::decoding {

// A tracked note ends after this many quiet frames in a row.
inline constexpr std::size_t energy_tolerance = 11;

// Token polling for long loops: looks at the token when asked outright, or at every
// 256th index, and remembers a fire so that every later step stops at once.
class CancelPoll {
public:
    explicit CancelPoll(const sync_core::CancelToken* token) noexcept : token_(token) {}
    bool now() noexcept {
        if (!fired_ && token_ != nullptr && sync_core::cancel_token_is_cancelled(*token_)) fired_ = true;
        return fired_;
    }
    bool at(std::size_t index) noexcept { return index % 256 == 0 ? now() : fired_; }
    bool fired() const noexcept { return fired_; }

private:
    const sync_core::CancelToken* token_;
    bool fired_ = false;
};

// Bins lo to hi inclusive.
struct BinRange {
    std::size_t lo = 0;
    std::size_t hi = 0;
};

// Frames x 88 values, frame-major; reads outside give 0.
class ActivationGrid {
public:
    ActivationGrid(std::span<const float> values, std::size_t frames);
    std::size_t frames() const noexcept { return frames_; }
    float at(std::size_t frame, std::size_t bin) const noexcept {
        return frame < frames_ && bin < pitch_bins ? values_[frame * pitch_bins + bin] : 0.0f;
    }
    void clear(std::size_t frame, std::size_t bin) noexcept {
        if (frame < frames_ && bin < pitch_bins) values_[frame * pitch_bins + bin] = 0.0f;
    }
    // Clears bins b - 1, b and b + 1 of the frame.
    void clear_neighbourhood(std::size_t frame, std::size_t bin) noexcept;

private:
    std::vector<float> values_;
    std::size_t frames_;
};

struct Decoding {
    const NoteDecoderConfig& config;
    float frame_threshold;          // the config's, at least 0
    std::span<const float> notes;   // the input note activations, n frames
    std::size_t n;
    BinRange range;
    ActivationGrid remaining;       // note energy not yet used by a note
    std::vector<NoteEvent> events;
    CancelPoll& poll;
};

struct OnsetPeak {
    std::size_t frame;
    std::size_t bin;
};

std::vector<float> infer_onset_activations(std::span<const float> notes, std::span<const float> onsets, std::size_t n,
                                           BinRange range, bool infer_onsets, CancelPoll& poll);
// Local onset maxima at or above the threshold, latest first; a peak is left out when a
// stronger one of its bin lies at most `shadow_frames` frames before it.
std::vector<OnsetPeak> pick_onset_peaks(std::span<const float> onsets, std::size_t n, BinRange range, float threshold,
                                        std::size_t shadow_frames, CancelPoll& poll);

void track_onset_note(Decoding& d, std::size_t start, std::size_t bin);
void run_melodia_pass(Decoding& d);

float mean_note_activation(Decoding& d, std::size_t start, std::size_t end, std::size_t bin);
void push_note_event(Decoding& d, std::size_t start, std::size_t end, std::size_t bin, float amplitude);

}  // namespace pitch_core::transcription::basic_pitch::decoding
