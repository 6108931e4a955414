/*
 * Turns note and onset activations into note events ordered by start time. Onset peaks are picked
 * first and each is followed through the note energy still unused; the optional melodia pass then
 * builds notes from what is left, so it has to come second. One CancelPoll is shared by these
 * steps. A step that sees the token fire returns early with partial data, so the poll is checked
 * before a result is handed on.
 */
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "decoding.hpp"

namespace pitch_core::transcription::basic_pitch {

namespace {

std::expected<std::vector<NoteEvent>, TranscriptionError> decode(const BasicPitchActivations& activations,
                                                                 const NoteDecoderConfig& config,
                                                                 const sync_core::CancelToken* token) {
    using namespace decoding;
    CancelPoll poll(token);
    if (poll.now()) return std::unexpected(TranscriptionError::cancelled());
    // The melodia pass ends because every round clears a value above the threshold; with
    // an undefined threshold it never would, and a negative one acts as 0.
    if (std::isnan(config.frame_threshold))
        return std::unexpected(TranscriptionError::analysis_failed("Basic Pitch frame threshold is not a number"));
    const float frame_threshold = std::max(config.frame_threshold, 0.0f);

    if (activations.notes.size() < pitch_bins || activations.onsets.size() < pitch_bins) return std::vector<NoteEvent>{};
    // The shorter list sets the frame count and a trailing partial frame is dropped, so reads
    // below n stay inside both lists.
    const std::size_t n = std::min(activations.notes.size(), activations.onsets.size()) / pitch_bins;
    if (config.min_midi > config.max_midi || config.max_midi < lowest_bin_midi) return std::vector<NoteEvent>{};
    // The check above keeps max_midi from going below lowest_bin_midi, where this unsigned
    // subtraction would wrap.
    const BinRange range{config.min_midi < lowest_bin_midi ? 0 : std::size_t{config.min_midi} - lowest_bin_midi,
                         std::min(std::size_t{config.max_midi} - lowest_bin_midi, pitch_bins - 1)};
    // Happens when min_midi lies above the top bin: lo 90 against hi 87 leaves nothing to decode.
    if (range.hi < range.lo) return std::vector<NoteEvent>{};

    const std::span<const float> notes(activations.notes.data(), n * pitch_bins);
    const std::vector<float> onsets =
        infer_onset_activations(notes, activations.onsets, n, range, config.infer_onsets, poll);
    const std::vector<OnsetPeak> peaks =
        poll.fired() ? std::vector<OnsetPeak>{} : pick_onset_peaks(onsets, n, range, config.onset_threshold, config.min_note_frames, poll);
    if (poll.fired()) return std::unexpected(TranscriptionError::cancelled());

    // The grid is a copy that tracking clears as notes claim energy, while `notes` stays intact
    // for measuring amplitudes. The config and poll are held by reference, so d must not outlive
    // this call.
    Decoding d{config, frame_threshold, notes, n, range, ActivationGrid(notes, n), {}, poll};
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        if (k % 256 == 0 && poll.now()) break;
        // Peaks come latest first, so a later note has already cleared its frames and, with a
        // threshold above 0, an earlier note in the same bin fades out where it begins.
        track_onset_note(d, peaks[k].frame, peaks[k].bin);
        if (poll.fired()) break;
    }
    if (config.melodia && !poll.fired()) run_melodia_pass(d);
    if (poll.now()) return std::unexpected(TranscriptionError::cancelled());

    // Being stable, the sort leaves events with equal start and pitch in the order found, onset
    // notes before melodia ones.
    std::stable_sort(d.events.begin(), d.events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
    });
    return std::move(d.events);
}

}  // namespace

std::expected<std::vector<NoteEvent>, TranscriptionError> decode_basic_pitch_notes(
    const BasicPitchActivations& activations, const NoteDecoderConfig& config, const sync_core::CancelToken* token) {
    // The working copies are as large as the activations; running out of memory for them
    // is a failure of this call, not an exception through the caller's job.
    try {
        return decode(activations, config, token);
    } catch (const std::bad_alloc&) {
        return std::unexpected(TranscriptionError::analysis_failed("Basic Pitch note decoding ran out of memory"));
    }
}

}  // namespace pitch_core::transcription::basic_pitch
