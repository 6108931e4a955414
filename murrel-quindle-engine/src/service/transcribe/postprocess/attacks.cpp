#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "fft-core/stft_spectrum.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using pitch_core::transcription::basic_pitch::NoteEvent;

constexpr double search_before_s = 0.120;  // how far back a start may move
constexpr double search_after_s = 0.020;
constexpr double hop_s = 0.005;
constexpr double rise_span_s = 0.010;      // the rise is measured over this span
constexpr double window_s = 0.046;         // long enough to part the harmonics of E1
constexpr double least_shift_s = 0.012;    // closer than this the network's start stays
constexpr double after_previous_s = 0.050;
constexpr double together_s = 0.025;       // notes this close start together
constexpr float least_rise = 0.9f;         // natural log of the energy ratio, about 4 dB
constexpr int harmonics = 8;
constexpr double highest_harmonic_hz = 2500.0;

// One channel's reading of interleaved or planar frames, summed over the channels.
struct MonoReader {
    const pcm_core::AudioBuffer& audio;
    std::size_t channels;
    std::size_t frames;
    float at(std::size_t i) const noexcept {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += audio.planar ? audio.samples[c * frames + i] : audio.samples[i * channels + c];
        return sum / static_cast<float>(channels);
    }
};

class HarmonicEnergy {
public:
    HarmonicEnergy(const MonoReader& reader, const fft_core::StftPlan& plan, double rate)
        : reader_(reader), plan_(plan), rate_(rate), frame_(plan.frame_size) {}

    // Natural log of the energy at the pitch's harmonics in the window centred on `t`.
    float log_energy(double t, double f0) {
        const auto size = static_cast<std::int64_t>(plan_.frame_size);
        const auto first = static_cast<std::int64_t>(std::llround(t * rate_)) - size / 2;
        for (std::int64_t k = 0; k < size; ++k) {
            const std::int64_t i = first + k;
            frame_[static_cast<std::size_t>(k)] =
                i >= 0 && i < static_cast<std::int64_t>(reader_.frames) ? reader_.at(static_cast<std::size_t>(i)) : 0.0f;
        }
        if (!fft_core::frame_magnitudes_into(plan_, frame_, plan_.frame_size, scratch_, magnitudes_)) return 0.0f;
        const double bin_hz = rate_ / static_cast<double>(plan_.frame_size);
        double energy = 1e-12;
        for (int h = 1; h <= harmonics && h * f0 <= highest_harmonic_hz; ++h) {
            const auto centre = static_cast<std::int64_t>(std::llround(h * f0 / bin_hz));
            for (std::int64_t k = std::max<std::int64_t>(centre - 1, 1);
                 k <= centre + 1 && k < static_cast<std::int64_t>(magnitudes_.size()); ++k) {
                const double m = magnitudes_[static_cast<std::size_t>(k)];
                energy += m * m;
            }
        }
        return static_cast<float>(std::log(energy));
    }

private:
    const MonoReader& reader_;
    const fft_core::StftPlan& plan_;
    double rate_;
    std::vector<float> frame_;
    fft_core::FrameScratch scratch_;
    std::vector<float> magnitudes_;
};

std::uint64_t frame_size_for(double rate) noexcept {
    std::uint64_t size = 256;
    while (static_cast<double>(size) < window_s * rate) size *= 2;
    return size;
}

}  // namespace

void align_starts_to_attacks(std::vector<NoteEvent>& notes, const pcm_core::AudioBuffer& audio) {
    const std::size_t channels = audio.channel_count();
    if (notes.empty() || audio.sample_rate == 0 || channels == 0) return;
    const double rate = audio.sample_rate;
    auto plan = fft_core::new_stft_plan(frame_size_for(rate));
    if (!plan) return;
    const MonoReader reader{audio, channels, audio.frame_count()};
    HarmonicEnergy energy(reader, *plan, rate);
    const auto rise_hops = static_cast<std::size_t>(std::lround(rise_span_s / hop_s));

    // The attack of an earlier note (not one starting with this note) bounds the search.
    std::vector<double> starts;
    starts.reserve(notes.size());
    for (const NoteEvent& note : notes) starts.push_back(static_cast<double>(note.start_ms) / 1000.0);
    std::ranges::sort(starts);

    std::vector<float> levels;
    for (NoteEvent& note : notes) {
        const double start = static_cast<double>(note.start_ms) / 1000.0;
        const auto earlier = std::ranges::lower_bound(starts, start - together_s);
        const double previous_start = earlier == starts.begin() ? -1.0 : *(earlier - 1);
        const double f0 = 440.0 * std::pow(2.0, (static_cast<double>(note.pitch) - 69.0) / 12.0);
        const double from = std::max({start - search_before_s, previous_start + after_previous_s, 0.0});
        const double to = start + search_after_s;
        const double origin = from - rise_span_s;
        if (!(to > from)) continue;
        const auto count = static_cast<std::size_t>((to - origin) / hop_s) + 1;
        levels.resize(count);
        for (std::size_t k = 0; k < count; ++k) levels[k] = energy.log_energy(origin + static_cast<double>(k) * hop_s, f0);
        std::size_t best = 0;
        float best_rise = least_rise;
        for (std::size_t k = rise_hops; k < count; ++k) {
            const float rise = levels[k] - levels[k - rise_hops];
            if (rise > best_rise) {
                best_rise = rise;
                best = k;
            }
        }
        if (best != 0) {
            // The middle of the steepest rise: where the attack crosses the window's centre.
            const double attack = origin + (static_cast<double>(best) - 0.5 * static_cast<double>(rise_hops)) * hop_s;
            if (attack < start - least_shift_s) {
                const auto moved = static_cast<std::uint64_t>(std::llround(std::max(attack, 0.0) * 1000.0));
                note.start_ms = std::min(moved, note.start_ms);
            }
        }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
    });
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
