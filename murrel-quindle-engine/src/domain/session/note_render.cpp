#include "murrel-quindle-engine/domain/session/note_render.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include "base-core/large_pages.hpp"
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
constexpr float voice_gain = 1.05f;

std::uint64_t note_offset(const note::BassNote& n) {
    return note::round_to_u64(static_cast<double>(n.start_ms) / 1000.0 * render_rate);
}

std::vector<float> voice_of(const note::BassNote& n, NoteSynth synth) {
    const std::uint64_t duration =
        n.end_ms >= n.start_ms ? std::max(n.end_ms - n.start_ms, shortest_rendered_ms) : shortest_rendered_ms;
    return synth(n.pitch, n.velocity, n.technique, duration, render_rate);
}

bool asked_to_stop(const RenderStop& stopped) { return stopped && stopped(); }

// Adds the notes, frame by frame, into every `stride`-th value of `mix` from the first. False
// when `stopped` ended it.
bool mix_notes(std::span<const note::BassNote> notes, std::span<float> mix, std::size_t stride, NoteSynth synth,
               const RenderStop& stopped = {}) {
    const std::size_t frames = mix.size() / stride;
    for (const note::BassNote& n : notes) {
        if (asked_to_stop(stopped)) return false;
        const std::uint64_t offset = note_offset(n);
        if (offset >= frames) continue;
        const std::vector<float> samples = voice_of(n, synth);
        const std::size_t count = std::min(samples.size(), frames - static_cast<std::size_t>(offset));
        float* at = mix.data() + static_cast<std::size_t>(offset) * stride;
        for (std::size_t i = 0; i < count; ++i) at[i * stride] += samples[i] * voice_gain;
    }
    return true;
}

// Frames shaped between two looks at the stop request: about a millisecond's work.
constexpr std::size_t shaping_stretch = 65536;

float shaped(float v) { return std::clamp(std::tanh(1.12f * v), -0.98f, 0.98f); }

pcm_core::AudioBuffer fresh_lane(std::uint64_t length_ms) {
    const std::uint64_t frames =
        note::round_to_u64(static_cast<double>(std::max<std::uint64_t>(length_ms, 1000)) / 1000.0 * render_rate);
    // Song-long: asked for large pages before it is first touched.
    pcm_core::AudioBuffer out{pcm_core::Stereo{}, {}, render_rate, false};
    out.samples.reserve(static_cast<std::size_t>(frames) * 2);
    base_core::memory::advise_large_pages(out.samples.data(), out.samples.capacity() * sizeof(float));
    out.samples.resize(static_cast<std::size_t>(frames) * 2);
    return out;
}

}  // namespace

StereoSamples render_notes_stereo(std::span<const note::BassNote> notes, std::uint64_t frames, NoteSynth synth) {
    std::vector<float> mix(static_cast<std::size_t>(frames), 0.0f);
    mix_notes(notes, mix, 1, synth);
    StereoSamples out{mix, {}};
    out.right = std::move(mix);
    return out;
}

std::optional<pcm_core::AudioBuffer> render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                        const RenderStop& stopped, NoteSynth synth) {
    // Mixed straight into the left slots of the result and copied to the right once shaped:
    // both channels carry the same content, and a long song's lane is one buffer, not four.
    pcm_core::AudioBuffer out = fresh_lane(length_ms);
    if (!mix_notes(notes, out.samples, 2, synth, stopped)) return std::nullopt;
    for (std::size_t j = 0; j < out.samples.size(); j += 2) {
        if (j % (2 * shaping_stretch) == 0 && asked_to_stop(stopped)) return std::nullopt;
        const float v = shaped(out.samples[j]);
        out.samples[j] = v;
        out.samples[j + 1] = v;
    }
    return out;
}

pcm_core::AudioBuffer render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                         NoteSynth synth) {
    return *render_notes_audio(notes, length_ms, RenderStop{}, synth);
}

std::optional<pcm_core::AudioBuffer> render_notes_audio_in_parts(std::span<const note::BassNote> notes,
                                                                 std::uint64_t length_ms, const PartRunner& run,
                                                                 const RenderStop& stopped, NoteSynth synth) {
    pcm_core::AudioBuffer out = fresh_lane(length_ms);
    const std::size_t frames = out.samples.size() / 2;
    constexpr std::size_t parts = 16;
    // Set by the first part that sees the stop request; the others then end at their next look.
    std::atomic<bool> given_up{false};
    const auto stop_now = [&] {
        if (given_up.load(std::memory_order_relaxed)) return true;
        if (!asked_to_stop(stopped)) return false;
        given_up.store(true, std::memory_order_relaxed);
        return true;
    };

    // The voices, a run of consecutive notes a part.
    std::vector<std::vector<float>> voices(notes.size());
    const std::size_t per_part = (notes.size() + parts - 1) / parts;
    run(per_part == 0 ? 0 : (notes.size() + per_part - 1) / per_part, [&](std::size_t p) {
        for (std::size_t i = p * per_part; i < std::min(notes.size(), (p + 1) * per_part); ++i) {
            if (stop_now()) return;
            if (note_offset(notes[i]) < frames) voices[i] = voice_of(notes[i], synth);
        }
    });
    if (stop_now()) return std::nullopt;

    // The mix, a stretch of frames a part: each frame takes the notes in their order, as the
    // one-pass mix adds them, so the sums are the same.
    const std::size_t span = (frames + parts - 1) / parts;
    run(span == 0 ? 0 : (frames + span - 1) / span, [&](std::size_t p) {
        const std::size_t begin = p * span;
        const std::size_t end = std::min(frames, begin + span);
        float* mix = out.samples.data();
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i % 64 == 0 && stop_now()) return;
            const std::uint64_t offset = note_offset(notes[i]);
            if (offset >= frames) continue;
            const std::size_t from = static_cast<std::size_t>(offset);
            const std::size_t to = from + std::min(voices[i].size(), frames - from);
            for (std::size_t j = std::max(begin, from); j < std::min(end, to); ++j)
                mix[2 * j] += voices[i][j - from] * voice_gain;
        }
        for (std::size_t j = begin; j < end; ++j) {
            if ((j - begin) % shaping_stretch == 0 && stop_now()) return;
            const float v = shaped(mix[2 * j]);
            mix[2 * j] = v;
            mix[2 * j + 1] = v;
        }
    });
    if (stop_now()) return std::nullopt;
    return out;
}

pcm_core::AudioBuffer render_notes_audio_in_parts(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                  const PartRunner& run, NoteSynth synth) {
    return *render_notes_audio_in_parts(notes, length_ms, run, RenderStop{}, synth);
}

}  // namespace murrel_quindle_engine::domain::session
