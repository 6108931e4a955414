#include "murrel-quindle-engine/domain/session/note_render.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <stdexcept>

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
// The lane's memory is kept per stretch of frames: a stretch no note sounds in stays silence
// that costs nothing.
constexpr std::size_t stretch_frames = std::size_t{1} << 16;
// Notes whose voices are made before they are mixed into a lane rendered in parts.
constexpr std::size_t batch_notes = 256;

std::uint64_t note_offset(const note::BassNote& n) {
    return note::round_to_u64(static_cast<double>(n.start_ms) / 1000.0 * render_rate);
}

std::uint64_t voice_ms(const note::BassNote& n) {
    return n.end_ms >= n.start_ms ? std::max(n.end_ms - n.start_ms, shortest_rendered_ms) : shortest_rendered_ms;
}

std::vector<float> voice_of(const note::BassNote& n, NoteSynth synth) {
    return synth(n.pitch, n.velocity, n.technique, voice_ms(n), render_rate);
}

std::uint64_t lane_frames(std::uint64_t length_ms) {
    return note::round_to_u64(static_cast<double>(std::max<std::uint64_t>(length_ms, 1000)) / 1000.0 * render_rate);
}

// Which stretches of a lane of `frames` frames the frames [from, from + count) fall in.
void mark_sounding(std::vector<bool>& sounding, std::size_t frames, std::uint64_t from, std::uint64_t count) {
    if (from >= frames || count == 0) return;
    const std::uint64_t to = std::min<std::uint64_t>(frames, from + count);
    for (std::uint64_t k = from / stretch_frames; k <= (to - 1) / stretch_frames; ++k) sounding[k] = true;
}

std::vector<bool> no_stretches(std::size_t frames) { return std::vector<bool>((frames + stretch_frames - 1) / stretch_frames); }

bool asked_to_stop(const RenderStop& stopped) { return stopped && stopped(); }

// Adds the notes, frame by frame, into `mix` and marks the stretches they sound in. False when
// `stopped` ended it (asked before each note).
bool mix_notes(std::span<const note::BassNote> notes, std::span<float> mix, NoteSynth synth,
               std::vector<bool>& sounding, const RenderStop& stopped = {}) {
    const std::size_t frames = mix.size();
    for (const note::BassNote& n : notes) {
        if (asked_to_stop(stopped)) return false;
        const std::uint64_t offset = note_offset(n);
        if (offset >= frames) continue;
        const std::vector<float> samples = voice_of(n, synth);
        const std::size_t count = std::min(samples.size(), frames - static_cast<std::size_t>(offset));
        mark_sounding(sounding, frames, offset, count);
        float* at = mix.data() + static_cast<std::size_t>(offset);
        for (std::size_t i = 0; i < count; ++i) at[i] += samples[i] * voice_gain;
    }
    return true;
}

float shaped(float v) { return std::clamp(std::tanh(1.12f * v), -0.98f, 0.98f); }

// Shapes the frames [begin, end) in the stretches a note sounds in; elsewhere, and wherever
// the mix is 0 (which shapes to 0), nothing is read or written, so silence stays unwritten.
// False when `stopped`, asked before each stretch, ended it.
bool shape_sounding(float* mix, std::size_t begin, std::size_t end, const std::vector<bool>& sounding,
                    const std::function<bool()>& stopped = {}) {
    for (std::size_t from = begin; from < end;) {
        if (stopped && stopped()) return false;
        const std::size_t to = std::min(end, (from / stretch_frames + 1) * stretch_frames);
        if (sounding[from / stretch_frames]) {
            for (std::size_t j = from; j < to; ++j)
                if (mix[j] != 0.0f) mix[j] = shaped(mix[j]);
        }
        from = to;
    }
    return true;
}

// A silent mono lane that holds no memory yet: it grows a stretch at a time and each
// stretch's pages go back to the system as soon as they are zeroed, so a long timeline with
// few notes costs what its notes write, not its length. Mono: both channels would carry the
// same samples, and playback plays a mono buffer on both.
pcm_core::AudioBuffer fresh_lane(std::uint64_t length_ms) {
    const auto total = static_cast<std::size_t>(lane_frames(length_ms));
    pcm_core::AudioBuffer out{pcm_core::Mono{}, {}, render_rate, false};
    out.samples.reserve(total);
    for (std::size_t from = 0; from < total;) {
        const std::size_t to = std::min(total, from + stretch_frames);
        out.samples.resize(to);
        base_core::memory::release_zero_pages(out.samples.data() + from, (to - from) * sizeof(float));
        from = to;
    }
    return out;
}

}  // namespace

StereoSamples render_notes_stereo(std::span<const note::BassNote> notes, std::uint64_t frames, NoteSynth synth) {
    std::vector<float> mix(static_cast<std::size_t>(frames), 0.0f);
    std::vector<bool> sounding = no_stretches(mix.size());
    mix_notes(notes, mix, synth, sounding);
    StereoSamples out{mix, {}};
    out.right = std::move(mix);
    return out;
}

std::optional<pcm_core::AudioBuffer> render_notes_audio(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                        const RenderStop& stopped, NoteSynth synth) {
    // Mixed straight into the result and shaped there: a long song's lane is one buffer.
    pcm_core::AudioBuffer out = fresh_lane(length_ms);
    std::vector<bool> sounding = no_stretches(out.samples.size());
    if (!mix_notes(notes, out.samples, synth, sounding, stopped)) return std::nullopt;
    if (!shape_sounding(out.samples.data(), 0, out.samples.size(), sounding, stopped)) return std::nullopt;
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
    const std::size_t frames = out.samples.size();
    constexpr std::size_t parts = 16;
    // Set by the first part that sees the stop request; the others then end at their next look.
    std::atomic<bool> given_up{false};
    const std::function<bool()> stop_now = [&] {
        if (given_up.load(std::memory_order_relaxed)) return true;
        if (!asked_to_stop(stopped)) return false;
        given_up.store(true, std::memory_order_relaxed);
        return true;
    };

    // The voices are made and mixed a batch of consecutive notes at a time, so a long song
    // holds one batch of voices beside its lane, not every note's. Each frame still takes the
    // notes in their order, as the one-pass mix adds them, so the sums are the same.
    std::vector<bool> sounding = no_stretches(frames);
    const std::size_t span = (frames + parts - 1) / parts;
    const std::size_t span_count = span == 0 ? 0 : (frames + span - 1) / span;
    std::vector<std::vector<float>> voices;
    for (std::size_t first = 0; first < notes.size(); first += batch_notes) {
        const std::span<const note::BassNote> batch = notes.subspan(first, std::min(batch_notes, notes.size() - first));
        voices.assign(batch.size(), {});
        // A run of consecutive notes of the batch a part.
        const std::size_t per_part = (batch.size() + parts - 1) / parts;
        run((batch.size() + per_part - 1) / per_part, [&](std::size_t p) {
            for (std::size_t i = p * per_part; i < std::min(batch.size(), (p + 1) * per_part); ++i) {
                if (stop_now()) return;
                if (note_offset(batch[i]) < frames) voices[i] = voice_of(batch[i], synth);
            }
        });
        if (stop_now()) return std::nullopt;
        for (std::size_t i = 0; i < batch.size(); ++i) mark_sounding(sounding, frames, note_offset(batch[i]), voices[i].size());
        // The batch's mix, a stretch of frames a part.
        run(span_count, [&](std::size_t p) {
            const std::size_t begin = p * span;
            const std::size_t end = std::min(frames, begin + span);
            float* mix = out.samples.data();
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (i % 64 == 0 && stop_now()) return;
                const std::uint64_t offset = note_offset(batch[i]);
                if (offset >= frames) continue;
                const std::size_t from = static_cast<std::size_t>(offset);
                const std::size_t to = from + std::min(voices[i].size(), frames - from);
                for (std::size_t j = std::max(begin, from); j < std::min(end, to); ++j)
                    mix[j] += voices[i][j - from] * voice_gain;
            }
        });
        if (stop_now()) return std::nullopt;
    }
    voices = {};
    run(span_count, [&](std::size_t p) {
        const std::size_t begin = p * span;
        shape_sounding(out.samples.data(), begin, std::min(frames, begin + span), sounding, stop_now);
    });
    if (stop_now()) return std::nullopt;
    return out;
}

pcm_core::AudioBuffer render_notes_audio_in_parts(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                  const PartRunner& run, NoteSynth synth) {
    return *render_notes_audio_in_parts(notes, length_ms, run, RenderStop{}, synth);
}

namespace {

// The stretches the notes' voices can sound in, before any is synthesized: a voice's held part
// lasts at most 8 s, then its release.
std::vector<bool> stretches_of(std::span<const note::BassNote> notes, std::size_t frames) {
    std::vector<bool> sounding = no_stretches(frames);
    constexpr std::uint64_t longest_held_ms = 8000, release_ms = 140;
    for (const note::BassNote& n : notes) {
        const std::uint64_t ms = std::min(voice_ms(n), longest_held_ms) + release_ms;
        mark_sounding(sounding, frames, note_offset(n), ms * render_rate / 1000 + 1);
    }
    return sounding;
}

}  // namespace

std::uint64_t rendered_lane_bytes(std::span<const note::BassNote> notes, std::uint64_t length_ms) {
    const auto frames = static_cast<std::size_t>(lane_frames(length_ms));
    const auto count = static_cast<std::uint64_t>(std::ranges::count(stretches_of(notes, frames), true));
    return std::min<std::uint64_t>(count * stretch_frames, frames) * sizeof(float);
}

std::optional<pcm_core::SparseLane> render_notes_lane(std::span<const note::BassNote> notes, std::uint64_t length_ms,
                                                      const RenderStop& stopped, NoteSynth synth) {
    const auto frames = static_cast<std::size_t>(lane_frames(length_ms));
    // A lane no buffer could hold is refused as the one-buffer render refuses it: a reader
    // may still ask for it written out.
    if (frames > std::vector<float>().max_size()) throw std::length_error("the synth lane is longer than a buffer can be");
    pcm_core::SparseLane lane{frames, render_rate, {}};
    // Each run of stretches a voice may sound in is one part; a voice lies inside one run.
    const std::vector<bool> sounding = stretches_of(notes, frames);
    for (std::size_t k = 0; k < sounding.size();) {
        if (!sounding[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < sounding.size() && sounding[end]) ++end;
        const std::size_t from = k * stretch_frames, to = std::min(frames, end * stretch_frames);
        lane.parts.push_back({from, std::vector<float>(to - from, 0.0f)});
        k = end;
    }
    const auto part_of = [&](std::uint64_t offset) -> pcm_core::LanePart* {
        const auto after = std::upper_bound(lane.parts.begin(), lane.parts.end(), offset,
                                            [](std::uint64_t f, const pcm_core::LanePart& p) { return f < p.start; });
        if (after == lane.parts.begin()) return nullptr;
        pcm_core::LanePart& p = *(after - 1);
        return offset < p.start + p.samples.size() ? &p : nullptr;
    };
    // The notes in their order, as the one-buffer mix adds them, so the sums are the same.
    for (const note::BassNote& n : notes) {
        if (asked_to_stop(stopped)) return std::nullopt;
        const std::uint64_t offset = note_offset(n);
        pcm_core::LanePart* part = offset < frames ? part_of(offset) : nullptr;
        if (!part) continue;
        const std::vector<float> samples = voice_of(n, synth);
        const std::size_t at = static_cast<std::size_t>(offset - part->start);
        const std::size_t count = std::min(samples.size(), part->samples.size() - at);
        float* mix = part->samples.data() + at;
        for (std::size_t i = 0; i < count; ++i) mix[i] += samples[i] * voice_gain;
    }
    for (pcm_core::LanePart& part : lane.parts) {
        if (asked_to_stop(stopped)) return std::nullopt;
        for (float& v : part.samples)
            if (v != 0.0f) v = shaped(v);
    }
    return lane;
}

}  // namespace murrel_quindle_engine::domain::session
