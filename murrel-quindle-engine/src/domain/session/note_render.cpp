#include "murrel-quindle-engine/domain/session/note_render.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace murrel_quindle_engine::domain::session {

std::vector<float> synthesized_bass_note(std::int32_t pitch, std::uint8_t velocity, note::NoteTechnique technique,
                                         std::uint64_t duration_ms, std::uint32_t sample_rate) {
    return infra::playback::audition::synthesize_bass_note(pitch, velocity, static_cast<std::uint8_t>(technique),
                                                           duration_ms, sample_rate)
        .samples;
}

namespace {

constexpr std::uint64_t shortest_rendered_ms = 70;

// Adds the notes, frame by frame, into every `stride`-th value of `mix` from the first.
void mix_notes(std::span<const note::BassNote> notes, std::span<float> mix, std::size_t stride, NoteSynth synth) {
    const std::size_t frames = mix.size() / stride;
    for (const note::BassNote& n : notes) {
        const std::uint64_t offset = note::round_to_u64(static_cast<double>(n.start_ms) / 1000.0 * render_rate);
        const std::uint64_t duration =
            n.end_ms >= n.start_ms ? std::max(n.end_ms - n.start_ms, shortest_rendered_ms) : shortest_rendered_ms;
        if (offset >= frames) continue;
        const std::vector<float> samples = synth(n.pitch, n.velocity, n.technique, duration, render_rate);
        const std::size_t count = std::min(samples.size(), frames - static_cast<std::size_t>(offset));
        float* at = mix.data() + static_cast<std::size_t>(offset) * stride;
        for (std::size_t i = 0; i < count; ++i) at[i * stride] += samples[i] * 1.05f;
    }
}

}  // namespace

StereoSamples render_notes_stereo(std::span<const note::BassNote> notes, std::uint64_t frames, NoteSynth synth) {
    std::vector<float> mix(static_cast<std::size_t>(frames), 0.0f);
    mix_notes(notes, mix, 1, synth);
    StereoSamples out{mix, {}};
    out.right = std::move(mix);
    return out;
}

pcm_core::AudioBuffer render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                         NoteSynth synth) {
    const std::uint64_t frames =
        note::round_to_u64(static_cast<double>(std::max<std::uint64_t>(length_ms, 1000)) / 1000.0 * render_rate);
    // Mixed straight into the left slots of the result and copied to the right once shaped:
    // both channels carry the same content, and a long song's lane is one buffer, not four.
    pcm_core::AudioBuffer out{pcm_core::Stereo{}, std::vector<float>(static_cast<std::size_t>(frames) * 2), render_rate,
                              false};
    mix_notes(notes, out.samples, 2, synth);
    for (std::size_t j = 0; j < out.samples.size(); j += 2) {
        const float shaped = std::clamp(std::tanh(1.12f * out.samples[j]), -0.98f, 0.98f);
        out.samples[j] = shaped;
        out.samples[j + 1] = shaped;
    }
    return out;
}

}  // namespace murrel_quindle_engine::domain::session
