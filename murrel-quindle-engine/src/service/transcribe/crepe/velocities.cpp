/*
 * Sets note velocities from how loud the notes are relative to each other. Each note gets a level
 * in decibels, read either from the pitch track or straight from the audio, and the levels of the
 * whole list are then spread over one velocity scale. Levels and notes are paired by index, so a
 * caller that removes a note between the two steps must remove its level too.
 */
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "service/transcribe/activation_window.hpp"
#include "service/transcribe/note_numbers.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

namespace {

// Keeps log10 away from zero: silence comes out as -100 dB.
constexpr float level_floor = 0.00001f;
constexpr std::uint64_t attack_ms = 130;
constexpr std::uint64_t audio_attack_ms = 160;

float decibels(float amplitude) noexcept { return 20.0f * std::log10(std::max(amplitude, level_floor)); }

// Mixes the loudest frame of the attack with the RMS over the whole note, so a hard strike counts
// for more than a long ring. A note with no frames gets -100 dB.
float pitch_track_level(const NoteEvent& note, std::span<const PitchFrame> frames) {
    float peak = 0.0f;
    double squares = 0.0;
    const auto inside = frames_from_through(frames, note.start_ms, note.end_ms);
    for (const PitchFrame& f : inside) {
        if (f.time_ms <= domain::note::saturating_add(note.start_ms, attack_ms)) peak = std::max(peak, f.rms);
        squares += static_cast<double>(f.rms) * f.rms;
    }
    const float mean = inside.empty() ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<double>(inside.size())));
    return decibels(0.65f * peak + 0.35f * mean);
}

// The frame at a time, capped at the given count; the product is taken in 128 bits because it can
// exceed 64.
std::uint64_t frame_at(std::uint64_t ms, std::uint64_t rate, std::uint64_t frames) noexcept {
    return static_cast<std::uint64_t>(std::min<unsigned __int128>(static_cast<unsigned __int128>(ms) * rate / 1000, frames));
}

float audio_level(const NoteEvent& note, const pcm_core::AudioBuffer& interleaved) {
    const std::uint64_t rate = std::max<std::uint64_t>(interleaved.sample_rate, 1);
    const std::uint64_t frames = interleaved.frame_count();
    const std::uint64_t channels = interleaved.channel_count();
    const std::uint64_t k = frame_at(note.start_ms, rate, frames);
    const std::uint64_t attack_end = std::min(domain::note::saturating_add(note.start_ms, audio_attack_ms), note.end_ms);
    // The end is left uncapped at first, then raised to at least one frame after the start, and
    // only then limited to the audio. A very short note is thus still measured, while one starting
    // past the end falls through to -100 dB.
    const std::uint64_t end = std::min(std::max(frame_at(attack_end, rate, ~std::uint64_t{0}), k + 1), frames);
    if (end <= k || channels == 0) return -100.0f;
    double squares = 0.0;
    for (std::uint64_t i = k * channels; i < end * channels; ++i) {
        const double s = interleaved.samples[i];
        squares += s * s;
    }
    return decibels(static_cast<float>(std::sqrt(squares / static_cast<double>((end - k) * channels))));
}

}  // namespace

void levels_to_velocities(std::vector<NoteEvent>& notes, std::span<const float> levels) {
    const std::size_t n = levels.size();
    if (n == 0) return;
    std::vector<float> sorted;
    try {
        sorted.assign(levels.begin(), levels.end());
    } catch (...) {
        return;  // out of memory: the velocities stay
    }
    // NaN levels sort last, which gives the sort the strict order it requires.
    std::ranges::sort(sorted, [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    // Positions are rounded down: with 21 levels these are entries 2 and 19. Percentiles keep a
    // single stray note from stretching the scale.
    const float p10 = sorted[(10 * n - 10) / 100], p95 = sorted[(95 * n - 95) / 100];
    const float lo = p10 - 1.5f;
    // The spread counts as at least 6 dB, so small differences are not blown up. With p10 at -30
    // and p95 at -20 the scale runs from -31.5 to -19: a level of -30 gives velocity 45 and -20
    // gives 118. If all levels are equal, each note gets 50.
    const float hi = lo + std::max(p95 - p10, 6.0f) + 2.5f;
    const float range = std::max(hi - lo, 1.0f);
    // Notes beyond the last level keep their velocity.
    for (std::size_t i = 0; i < std::min(n, notes.size()); ++i) {
        const float x = unit_clamped((levels[i] - lo) / range);
        notes[i].velocity = round_clamped(x * 91.0f + 34.0f, 34, 125);
    }
}

void velocities_from_pitch_track(std::vector<NoteEvent>& notes, std::span<const PitchFrame> frames) {
    if (notes.empty() || frames.empty()) return;
    try {
        std::vector<float> levels;
        levels.reserve(notes.size());
        for (const NoteEvent& note : notes) levels.push_back(pitch_track_level(note, frames));
        levels_to_velocities(notes, levels);
    } catch (...) {  // out of memory: the velocities stay
    }
}

// One level per note in the same order, or an empty list when there are no notes or no samples;
// levels_to_velocities then changes nothing. Unlike the functions that set velocities, this one
// lets an allocation failure through to its caller.
std::vector<float> audio_attack_levels(std::span<const NoteEvent> notes, const pcm_core::AudioBuffer& audio) {
    std::vector<float> levels;
    if (notes.empty() || audio.samples.empty()) return levels;
    const pcm_core::AudioBuffer copy = audio.planar ? pcm_core::to_interleaved(audio) : pcm_core::AudioBuffer{};
    const pcm_core::AudioBuffer& interleaved = audio.planar ? copy : audio;
    levels.reserve(notes.size());
    for (const NoteEvent& note : notes) levels.push_back(audio_level(note, interleaved));
    return levels;
}

void velocities_from_audio(std::vector<NoteEvent>& notes, const pcm_core::AudioBuffer& audio) {
    try {
        levels_to_velocities(notes, audio_attack_levels(notes, audio));
    } catch (...) {  // out of memory: the velocities stay
    }
}

}  // namespace murrel_quindle_engine::service::transcribe::crepe
