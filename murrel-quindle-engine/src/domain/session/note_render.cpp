#include "murrel-quindle-engine/domain/session/note_render.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

constexpr std::uint64_t shortest_rendered_ms = 70;

}  // namespace

std::vector<float> synthesized_bass_note(std::int32_t pitch, std::uint8_t velocity, note::NoteTechnique technique,
                                         std::uint64_t duration_ms, std::uint32_t sample_rate) {
    return infra::playback::audition::synthesize_bass_note(pitch, velocity, static_cast<std::uint8_t>(technique),
                                                           duration_ms, sample_rate)
        .samples;
}

StereoSamples render_notes_stereo(std::span<const note::BassNote> notes, std::uint64_t frames, NoteSynth synth) {
    std::vector<float> mix(static_cast<std::size_t>(frames), 0.0f);
    for (const note::BassNote& n : notes) {
        const std::uint64_t offset = note::round_to_u64(static_cast<double>(n.start_ms) / 1000.0 * render_rate);
        const std::uint64_t duration =
            n.end_ms >= n.start_ms ? std::max(n.end_ms - n.start_ms, shortest_rendered_ms) : shortest_rendered_ms;
        if (offset >= mix.size()) continue;
        const std::vector<float> samples = synth(n.pitch, n.velocity, n.technique, duration, render_rate);
        const std::size_t count = std::min(samples.size(), mix.size() - static_cast<std::size_t>(offset));
        for (std::size_t i = 0; i < count; ++i) mix[offset + i] += samples[i] * 1.05f;
    }
    StereoSamples out{mix, {}};
    out.right = std::move(mix);
    return out;
}

pcm_core::AudioBuffer render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                         NoteSynth synth) {
    const std::uint64_t frames =
        note::round_to_u64(static_cast<double>(std::max<std::uint64_t>(length_ms, 1000)) / 1000.0 * render_rate);
    const StereoSamples stereo = render_notes_stereo(notes, frames, synth);
    pcm_core::AudioBuffer out{pcm_core::Stereo{}, std::vector<float>(stereo.left.size() * 2), render_rate, false};
    const auto shape = [](float x) { return std::clamp(std::tanh(1.12f * x), -0.98f, 0.98f); };
    for (std::size_t j = 0; j < stereo.left.size(); ++j) {
        out.samples[2 * j] = shape(stereo.left[j]);
        out.samples[2 * j + 1] = shape(stereo.right[j]);
    }
    return out;
}

}  // namespace murrel_quindle_engine::domain::session
