#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/sparse_lane.hpp"

namespace murrel_quindle_engine::domain::session {

inline constexpr std::uint32_t render_rate = 44100;

// One synthesized note: mono samples at the rate (at least 8000 Hz), within -0.96..0.96. The
// held part lasts the duration clamped to 120..8000 ms (Ghost: 65..140 ms) and a release of
// 140 ms (Ghost: 30 ms) follows.
using NoteSynth = std::vector<float> (*)(std::int32_t pitch, std::uint8_t velocity, note::NoteTechnique technique,
                                         std::uint64_t duration_ms, std::uint32_t sample_rate);

// The playback note synthesizer's samples, the voice of the synth lane and the demo groove.
std::vector<float> synthesized_bass_note(std::int32_t pitch, std::uint8_t velocity, note::NoteTechnique technique,
                                      std::uint64_t duration_ms, std::uint32_t sample_rate);

struct StereoSamples {
    std::vector<float> left;
    std::vector<float> right;
};

// Mixes the notes into `frames` frames at 44100 Hz; both channels carry the same content.
StereoSamples render_notes_stereo(std::span<const note::BassNote> notes, std::uint64_t frames,
                                  NoteSynth synth = synthesized_bass_note);

// Mono at 44100 Hz over at least one second, softly saturated (playback sends it to both
// channels). The silence between the notes holds no memory until something writes to it.
pcm_core::AudioBuffer render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                         NoteSynth synth = synthesized_bass_note);

// Asked between notes and between stretches of the lane (a few milliseconds apart at most):
// true ends the render.
using RenderStop = std::function<bool()>;

// The same, or nothing once `stopped` said true.
std::optional<pcm_core::AudioBuffer> render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                        const RenderStop& stopped,
                                                        NoteSynth synth = synthesized_bass_note);

// Runs part(0) … part(count - 1), each exactly once, possibly several at a time on other
// threads, and returns when all have ended.
using PartRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& part)>;

// render_notes_audio's samples, bit for bit, with the notes synthesized and the lane mixed in
// parts that `run` may share out. The voices are held a batch of notes at a time.
pcm_core::AudioBuffer render_notes_audio_in_parts(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                  const PartRunner& run, NoteSynth synth = synthesized_bass_note);

// The same, or nothing once `stopped` said true.
std::optional<pcm_core::AudioBuffer> render_notes_audio_in_parts(std::span<const note::BassNote> notes,
                                                                 std::uint64_t length_ms, const PartRunner& run,
                                                                 const RenderStop& stopped,
                                                                 NoteSynth synth = synthesized_bass_note);

// render_notes_audio's lane held as the parts the notes sound in (stretches of a few thousand
// frames rounded out): the same samples there, and no memory for the silence between. Mono,
// 44100 Hz, at least one second. Nothing once `stopped` said true.
std::optional<pcm_core::SparseLane> render_notes_lane(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                      const RenderStop& stopped = {},
                                                      NoteSynth synth = synthesized_bass_note);

// At most the memory render_notes_audio's lane of these notes holds (the stretches their
// voices sound in), known before any note is synthesized.
std::uint64_t rendered_lane_bytes(std::span<const note::BassNote> notes, std::uint64_t length_ms);

}  // namespace murrel_quindle_engine::domain::session
