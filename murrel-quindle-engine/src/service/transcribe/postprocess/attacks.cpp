#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fft-core/stft_spectrum.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/released_repeats.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/drum_lift.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/upper_strike.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using pitch_core::transcription::basic_pitch::NoteEvent;

constexpr double window_s = 0.046;
constexpr double hop_s = 0.005;
constexpr double rise_span_s = 0.010;
constexpr double highest_harmonic_hz = 2500.0;

constexpr double search_before_s = 0.120;  // how far back a start may move
constexpr double search_after_s = 0.020;
constexpr double least_shift_s = 0.012;    // closer than this the network's start stays
constexpr double after_previous_s = 0.050;
constexpr double together_s = 0.025;       // notes this close start together
constexpr double octave_together_s = 0.070;  // and octaves of it this close (the cluster's reach)
constexpr float least_rise = 0.9f;         // about 4 dB in 10 ms
constexpr int start_harmonics = 8;
// Some sounds (an FM synth bass above all) build up slowly in the network's ear: its note
// output at the pitch climbs for 100-200 ms from its floor, and its onset output peaks late,
// when the output is high. The note began where that climb did: walked back from the start,
// the output never rises (within 0.005) until it is at its floor, falling 3 per second on
// average, at most 250 ms back, and the
// onset output shows a first, weaker hump (0.35) near that foot; an attack is then looked for
// from 70 ms before the foot to 25 ms after it.
constexpr float build_up_floor = 0.22f;
constexpr float build_up_slack = 0.005f;
constexpr float least_climb_per_s = 3.0f;  // a steady climb, not a plateau
constexpr double build_up_reach_s = 0.250;
constexpr double long_build_up_s = 0.095;  // shorter climbs are every sound's own
constexpr float foot_onset = 0.35f;
constexpr double foot_onset_before_s = 0.035, foot_onset_after_s = 0.070;
constexpr double foot_before_s = 0.070;
constexpr double foot_after_s = 0.025;
constexpr double attack_level_after_s = 0.020;
constexpr float attack_level_drop = 1.4f;  // natural log: about 6 dB

constexpr double repeat_gap_s = 0.090;
constexpr double contiguous_s = 0.010;
constexpr int restrike_harmonics = 3;      // below the keys' register
// The re-attack check reads the level every 10 ms from 120 ms before the start to 100 ms after.
constexpr double level_step_s = 0.010;
constexpr int first_step = -12, last_step = 10;
constexpr float least_restrike = 0.5f;     // about 2 dB over the lowest level before it
constexpr float least_stay = 0.2f;         // still above that lowest level 70-100 ms after the start
constexpr float least_dip = 0.5f;          // a release: the level falls this much below the note's own
constexpr float most_fall_after_dip = 0.15f;
// A kick or a snare under a long held note can lift its lowest harmonics for 150 ms and more:
// a rise that lasts is a new note only where the string also fell quiet first (the level 40 ms
// before to 30 ms after the start 3 dB below its usual level before) or the network clearly
// heard an onset at the pitch.
constexpr float least_release = 0.7f;
constexpr float clear_onset = 0.65f;
// Short of a sure onset (0.75) or a deep release (6 dB), a kick under a held note while the keys
// strike its octave and fifth lifts the lowest three harmonics together and keeps them up: a
// string struck again lifts its fundamental alone and keeps it up too, or strikes it sharply
// (6 dB in 10 ms).
constexpr float sure_onset = 0.75f, deep_release = 1.4f, sharp_fundamental_rise = 1.4f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr double onset_radius_s = 0.040;
// Short of a sure onset or a deep release, the string struck again lifts its harmonics 3-8 by
// 2 dB in 10 ms; a drum under the held note barely touches them.
constexpr float unsure_upper_rise = 0.4f;
// Under a sure onset they still rise a little: flat upper harmonics are a drum the network took for the string.
constexpr float sure_upper_rise = 0.15f;
constexpr float other_voice_onset = 0.8f;
constexpr float struck_fundamental_rise = 0.9f;  // natural log over 10 ms: about 4 dB
constexpr float stopped_string_release = 2.0f;   // natural log: about 9 dB
// The network may start a note where the string before it is released (or muted), alone or
// in the mix, and start it again at the attack that follows: a piece this short without an attack of
// its own, followed by a clear attack, is the later note started early.
constexpr double most_early_piece_s = 0.150;
constexpr double own_attack_before_s = 0.030;
constexpr double own_attack_after_s = 0.015;
constexpr double late_attack_after_s = 0.020;

std::uint64_t frame_size_for(double rate, double seconds) noexcept {
    std::uint64_t size = 256;
    while (static_cast<double>(size) < seconds * rate) size *= 2;
    return size;
}

}  // namespace

double pitch_frequency(int pitch) noexcept { return 440.0 * std::pow(2.0, (static_cast<double>(pitch) - 69.0) / 12.0); }

namespace {

// Harmonics 1 to `count` of a pitch, up to the highest read.
struct Harmonics {
    std::array<double, 64> hz{};
    std::size_t n = 0;
    Harmonics(int pitch, int count) noexcept {
        const double f0 = pitch_frequency(pitch);
        for (int h = 1; h <= count && h * f0 <= highest_harmonic_hz && n < hz.size(); ++h) hz[n++] = h * f0;
    }
    std::span<const double> span() const noexcept { return {hz.data(), n}; }
};

}  // namespace

struct HarmonicEnergy::State {
    const pcm_core::AudioBuffer& audio;
    std::size_t channels;
    std::size_t frames;
    double rate;
    std::optional<fft_core::StftPlan> plan;
    std::vector<float> frame;
    fft_core::FrameScratch scratch;
    std::vector<float> magnitudes;

    float mono(std::size_t i) const noexcept {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += audio.planar ? audio.samples[c * frames + i] : audio.samples[i * channels + c];
        return sum / static_cast<float>(channels);
    }
};

HarmonicEnergy::HarmonicEnergy(const pcm_core::AudioBuffer& audio) : HarmonicEnergy(audio, window_s) {}

HarmonicEnergy::HarmonicEnergy(const pcm_core::AudioBuffer& audio, double window_seconds)
    : state_(std::make_unique<State>(State{audio, audio.channel_count(), audio.frame_count(),
                                           static_cast<double>(audio.sample_rate), std::nullopt, {}, {}, {}})) {
    if (state_->channels == 0 || audio.sample_rate == 0) return;
    auto plan = fft_core::new_stft_plan(frame_size_for(state_->rate, window_seconds));
    if (!plan) return;
    state_->plan = std::move(*plan);
    state_->frame.assign(state_->plan->frame_size, 0.0f);
}

HarmonicEnergy::~HarmonicEnergy() = default;

bool HarmonicEnergy::ready() const noexcept { return state_->plan.has_value(); }

float HarmonicEnergy::log_energy(double seconds, int pitch, int harmonics) {
    const Harmonics hz(pitch, harmonics);
    return log_energy_at(seconds, hz.span());
}

float HarmonicEnergy::log_energy_at(double seconds, std::span<const double> hz) {
    State& s = *state_;
    if (!s.plan) return 0.0f;
    const auto size = static_cast<std::int64_t>(s.plan->frame_size);
    const std::int64_t first = static_cast<std::int64_t>(std::llround(seconds * s.rate)) - size / 2;
    for (std::int64_t k = 0; k < size; ++k) {
        const std::int64_t i = first + k;
        s.frame[static_cast<std::size_t>(k)] =
            i >= 0 && i < static_cast<std::int64_t>(s.frames) ? s.mono(static_cast<std::size_t>(i)) : 0.0f;
    }
    if (!fft_core::frame_magnitudes_into(*s.plan, s.frame, s.plan->frame_size, s.scratch, s.magnitudes)) return 0.0f;
    const double bin_hz = s.rate / static_cast<double>(s.plan->frame_size);
    double energy = 1e-12;
    for (double f : hz) {
        const auto centre = static_cast<std::int64_t>(std::llround(f / bin_hz));
        for (std::int64_t k = std::max<std::int64_t>(centre - 1, 1);
             k <= centre + 1 && k < static_cast<std::int64_t>(s.magnitudes.size()); ++k) {
            const double m = s.magnitudes[static_cast<std::size_t>(k)];
            energy += m * m;
        }
    }
    return static_cast<float>(std::log(energy));
}

std::optional<EnergyRise> steepest_rise(HarmonicEnergy& energy, double from, double to, int pitch, int harmonics) {
    const Harmonics hz(pitch, harmonics);
    return steepest_rise(energy, from, to, hz.span());
}

std::optional<EnergyRise> steepest_rise(HarmonicEnergy& energy, double from, double to, std::span<const double> hz) {
    if (!energy.ready() || !(to >= from)) return std::nullopt;
    const auto span = static_cast<std::size_t>(std::lround(rise_span_s / hop_s));
    // Window centres from half a span before `from` to half a span after `to`.
    const double origin = from - 0.5 * rise_span_s;
    const auto count = static_cast<std::size_t>((to - from) / hop_s) + span + 1;
    std::vector<float> levels(count);
    for (std::size_t k = 0; k < count; ++k)
        levels[k] = energy.log_energy_at(origin + static_cast<double>(k) * hop_s, hz);
    std::optional<EnergyRise> best;
    for (std::size_t k = span; k < count; ++k) {
        const float rise = levels[k] - levels[k - span];
        if (!best || rise > best->size)
            best = EnergyRise{origin + (static_cast<double>(k) - 0.5 * static_cast<double>(span)) * hop_s, rise};
    }
    return best;
}

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

// Where the network's note output climbing to a note that starts at `start_ms` began, if
// the climb is long (see the constants above).
std::optional<double> build_up_foot(const bp::BasicPitchActivations& a, std::uint64_t start_ms, int pitch) {
    const int bin = pitch - int{bp::lowest_bin_midi};
    const std::size_t frames = a.frame_count();
    if (bin < 0 || bin >= static_cast<int>(bp::pitch_bins) || frames == 0) return std::nullopt;
    auto note = [&](std::size_t f) { return a.notes[f * bp::pitch_bins + static_cast<std::size_t>(bin)]; };
    // The decoder starts notes on frames; no frame lies later than its plain multiple of the hop.
    auto f = std::min(frames - 1, static_cast<std::size_t>(static_cast<double>(start_ms) / 1000.0 / (256.0 / 22050.0)));
    while (f > 0 && bp::basic_pitch_frame_ms(f) > start_ms) --f;
    while (f + 1 < frames && bp::basic_pitch_frame_ms(f + 1) <= start_ms) ++f;
    const double start = bp::basic_pitch_frame_seconds(f);
    for (std::size_t g = f; g > 0 && start - bp::basic_pitch_frame_seconds(g - 1) <= build_up_reach_s; --g) {
        if (note(g - 1) > note(g) + build_up_slack) return std::nullopt;
        if (note(g - 1) <= build_up_floor) {
            const double foot = bp::basic_pitch_frame_seconds(g - 1);
            if (start - foot <= long_build_up_s) return std::nullopt;
            if (note(f) - note(g - 1) < least_climb_per_s * static_cast<float>(start - foot)) return std::nullopt;
            const auto ms = [](double seconds) { return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0)); };
            if (peak_activation(a.onsets, ms(foot - foot_onset_before_s), ms(foot + foot_onset_after_s), pitch, pitch) <
                foot_onset)
                return std::nullopt;
            return foot;
        }
    }
    return std::nullopt;
}

}  // namespace

void align_starts_to_attacks(std::vector<NoteEvent>& notes, const pcm_core::AudioBuffer& audio) {
    align_starts_to_attacks(notes, audio, nullptr);
}

void align_starts_to_attacks(std::vector<NoteEvent>& notes, const pcm_core::AudioBuffer& audio,
                             const bp::BasicPitchActivations* activations) {
    if (notes.empty()) return;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return;
    // The attack of an earlier note (not one starting with this note) bounds the search. The
    // network often hears a sharp low note an octave or two up too, or at a higher pitch, a
    // little earlier: that note's attack is this one's.
    struct Start {
        double seconds;
        int pitch;
    };
    std::vector<Start> starts;
    starts.reserve(notes.size());
    for (const NoteEvent& note : notes) starts.push_back({static_cast<double>(note.start_ms) / 1000.0, note.pitch});
    std::ranges::sort(starts, {}, &Start::seconds);

    for (NoteEvent& note : notes) {
        const double start = static_cast<double>(note.start_ms) / 1000.0;
        auto earlier = std::ranges::lower_bound(starts, start - together_s, {}, &Start::seconds);
        // A slapped string's bright attack reaches the network's higher bins first: a higher
        // pitch it started just before this note is this note's attack heard early, too.
        auto same_attack = [&](const Start& s) {
            const int apart = std::abs(s.pitch - int{note.pitch});
            return apart != 0 && (apart % 12 == 0 || s.pitch > int{note.pitch}) && start - s.seconds <= octave_together_s;
        };
        while (earlier != starts.begin() && same_attack(*(earlier - 1))) --earlier;
        const double previous_start = earlier == starts.begin() ? -1.0 : (earlier - 1)->seconds;
        if (const auto foot = activations ? build_up_foot(*activations, note.start_ms, note.pitch) : std::nullopt) {
            // An octave heard during the climb is the same sound's attack: it bounds nothing.
            auto bound = earlier;
            while (bound != starts.begin() && (bound - 1)->seconds >= *foot - foot_before_s &&
                   std::abs((bound - 1)->pitch - int{note.pitch}) % 12 == 0 && (bound - 1)->pitch != note.pitch)
                --bound;
            const double after = bound == starts.begin() ? -1.0 : (bound - 1)->seconds + after_previous_s;
            const auto attack = steepest_rise(energy, std::max({*foot - foot_before_s, after, 0.0}), *foot + foot_after_s,
                                              note.pitch, start_harmonics);
            // Out of near silence any faint sound rises steeply: the attack must already
            // sound about as loud as the note does where the network started it.
            const bool sounding = attack && energy.log_energy(attack->seconds + attack_level_after_s, note.pitch,
                                                              start_harmonics) >=
                                                energy.log_energy(start, note.pitch, start_harmonics) - attack_level_drop;
            if (attack && sounding && attack->size >= least_rise && attack->seconds < start - least_shift_s) {
                note.start_ms = std::min(note.start_ms,
                                         static_cast<std::uint64_t>(std::llround(std::max(attack->seconds, 0.0) * 1000.0)));
                continue;
            }
        }
        const double from = std::max({start - search_before_s, previous_start + after_previous_s, 0.0});
        const double to = start + search_after_s;
        if (!(to > from)) continue;
        const auto rise = steepest_rise(energy, from, to, note.pitch, start_harmonics);
        if (!rise || rise->size < least_rise || !(rise->seconds < start - least_shift_s)) continue;
        const auto moved = static_cast<std::uint64_t>(std::llround(std::max(rise->seconds, 0.0) * 1000.0));
        note.start_ms = std::min(moved, note.start_ms);
    }
    std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
    });
}

namespace {

bool rises_again(HarmonicEnergy& energy, double start, std::span<const double> hz) {
    constexpr int count = last_step - first_step + 1;
    std::array<float, count> level{};
    for (int k = 0; k < count; ++k)
        level[static_cast<std::size_t>(k)] = energy.log_energy_at(start + (first_step + k) * level_step_s, hz);
    auto at = [&](int ms10) { return level[static_cast<std::size_t>(ms10 - first_step)]; };

    // A release and a new note: the level falls from the held note's own, then holds (a
    // sustained synth comes back at about the same level, a plucked string above it).
    float held = at(-12);
    for (int k = -11; k <= -5; ++k) held = std::max(held, at(k));
    int dip_at = -5;
    for (int k = -4; k <= 3; ++k)
        if (at(k) < at(dip_at)) dip_at = k;
    if (held - at(dip_at) >= least_dip && at(last_step) - at(dip_at) >= -most_fall_after_dip) return true;

    // A new attack: the level rises from its lowest before, and stays up. A kick or a stab on
    // a held note lifts the lowest harmonics too, but the level falls back within 70 ms.
    float lowest = at(-6), rise = 0.0f;
    int lowest_at = -6, rise_from = -6;
    for (int k = -6; k <= 8; ++k) {
        if (at(k) < lowest) lowest = at(k), lowest_at = k;
        if (at(k) - lowest > rise) rise = at(k) - lowest, rise_from = lowest_at;
    }
    const float late = (at(7) + at(8) + at(9) + at(10)) / 4.0f;
    return rise >= least_restrike && late - at(rise_from) >= least_stay;
}

bool rises_again(HarmonicEnergy& energy, double start, int pitch) {
    const Harmonics hz(pitch, restrike_harmonics);
    return rises_again(energy, start, hz.span());
}

}  // namespace

float release_depth(HarmonicEnergy& energy, double start, int pitch) {
    const Harmonics hz(pitch, restrike_harmonics);
    return release_depth(energy, start, hz.span());
}

float release_depth(HarmonicEnergy& energy, double start, std::span<const double> hz) {
    std::array<float, 7> settled{};
    for (int k = 0; k < 7; ++k) settled[static_cast<std::size_t>(k)] = energy.log_energy_at(start + (first_step + k) * level_step_s, hz);
    std::ranges::nth_element(settled, settled.begin() + 3);
    float lowest = energy.log_energy_at(start - 4 * level_step_s, hz);
    for (int k = -3; k <= 3; ++k) lowest = std::min(lowest, energy.log_energy_at(start + k * level_step_s, hz));
    return settled[3] - lowest;
}

bool another_voice_struck(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                          HarmonicEnergy& energy, double seconds, int pitch) {
    const auto at_ms = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
    auto onset = [&](int lo, int hi) { return peak_activation_around(activations.onsets, at_ms, onset_radius_ms, lo, hi); };
    // Below the note, and between its octaves (semitone neighbours and octaves aside).
    const float other = std::max({onset(0, pitch - 2), onset(pitch + 2, pitch + 10), onset(pitch + 14, pitch + 22),
                                  onset(pitch + 26, 127)});
    if (other < other_voice_onset || other <= onset(pitch, pitch)) return false;
    // A string stopped before (its level 9 dB under its usual one) was struck again, whatever the chord.
    if (release_depth(energy, seconds, pitch) >= stopped_string_release) return false;
    const auto rise = steepest_rise(energy, seconds - onset_radius_s, seconds + onset_radius_s, pitch, 1);
    return !rise || rise->size < struck_fundamental_rise;
}

namespace {

bool struck_again(HarmonicEnergy& energy, HarmonicEnergy& fine,
                  const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, double start, int pitch,
                  bool bass_alone) {
    if (!rises_again(energy, start, pitch)) return false;
    if (bass_alone) return true;
    if (another_voice_struck(activations, energy, start, pitch)) return false;
    if (drum_between_harmonics(activations, energy, fine, start, pitch)) return false;
    if (kick_thump(energy, start, pitch)) return false;
    const auto start_ms = static_cast<std::uint64_t>(std::llround(std::max(start, 0.0) * 1000.0));
    const float onset = peak_activation_around(activations.onsets, start_ms, onset_radius_ms, pitch, pitch);
    const float release = release_depth(energy, start, pitch);
    if (release >= deep_release) return true;
    if (onset >= sure_onset) return upper_harmonics_struck(energy, start, pitch, sure_upper_rise);
    if (onset < clear_onset && release < least_release) return false;
    if (drum_lift_falls_back(energy, start, pitch)) return false;
    if (!upper_harmonics_struck(energy, start, pitch, unsure_upper_rise)) return false;
    return fundamental_struck_again(energy, start, pitch);
}

}  // namespace

bool fundamental_struck_again(HarmonicEnergy& energy, double start, int pitch) {
    const double fundamental[] = {pitch_frequency(pitch)};
    if (rises_again(energy, start, fundamental)) return true;
    const auto struck = steepest_rise(energy, start - onset_radius_s, start + onset_radius_s, fundamental);
    return struck && struck->size >= sharp_fundamental_rise;
}

namespace {

// A kick under a held note lifts its fundamental (2 dB in 10 ms within 30 ms) and, being a broad
// low thump, the pitches between its lowest harmonics about as much (85 %), while the note's
// harmonics 3-6 stay under 5 dB of rise; its lift at the fundamental falls 5 dB from 20 to 80 ms
// after. A string struck again sounds at its upper harmonics, holds, or was released (3.5 dB) first.
constexpr double thump_reach_s = 0.030;
constexpr float least_thump = 0.5f;
constexpr float most_upper_rise = 1.1f;
constexpr float least_between_share = 0.85f;
constexpr float thump_fall = 1.2f;
constexpr double fall_from_s = 0.020, fall_to_s = 0.080;
constexpr float most_thump_release = 0.8f;

}  // namespace

bool kick_thump(HarmonicEnergy& energy, double start, int pitch) {
    const double f0 = pitch_frequency(pitch);
    const double fundamental[] = {f0};
    const auto own = steepest_rise(energy, start - thump_reach_s, start + thump_reach_s, fundamental);
    if (!own || own->size < least_thump) return false;
    std::array<double, 4> upper{};
    std::size_t n = 0;
    for (int h = 3; h <= 6; ++h)
        if (h * f0 <= highest_harmonic_hz) upper[n++] = h * f0;
    const auto high = steepest_rise(energy, start - thump_reach_s, start + thump_reach_s, std::span<const double>(upper.data(), n));
    if (high && high->size >= most_upper_rise) return false;
    const double between[] = {1.5 * f0, 2.5 * f0};
    const auto beside = steepest_rise(energy, start - thump_reach_s, start + thump_reach_s, between);
    if (!beside || beside->size < least_between_share * own->size) return false;
    if (energy.log_energy_at(start + fall_to_s, fundamental) - energy.log_energy_at(start + fall_from_s, fundamental) > -thump_fall)
        return false;
    return release_depth(energy, start, pitch) < most_thump_release;
}

bool sure_restrike(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                   HarmonicEnergy& energy, double start, int pitch) {
    const auto start_ms = static_cast<std::uint64_t>(std::llround(std::max(start, 0.0) * 1000.0));
    return peak_activation_around(activations.onsets, start_ms, onset_radius_ms, pitch, pitch) >= sure_onset ||
           release_depth(energy, start, pitch) >= deep_release;
}

namespace {

// Where the note after `first` (of the same pitch, starting at `next_start`) was really struck,
// when `first` is a piece before that attack with none of its own.
std::optional<double> attack_after_early_piece(HarmonicEnergy& energy, const domain::note::TimedNote& first,
                                               double next_start) {
    if (next_start - first.start > most_early_piece_s) return std::nullopt;
    const auto own = steepest_rise(energy, first.start - own_attack_before_s, first.start + own_attack_after_s,
                                   first.pitch, start_harmonics);
    if (own && own->size >= least_rise) return std::nullopt;
    const auto later = steepest_rise(energy, first.start + own_attack_after_s, next_start + late_attack_after_s,
                                     first.pitch, start_harmonics);
    if (!later || later->size < least_rise) return std::nullopt;
    return later->seconds;
}

// On the bass alone a repeat the network started may be too short for its rise to last (the
// string let go again within 100 ms): the string's phase tells a new strike from the held note
// going on, where it follows a release or a rise at the lowest harmonics.
constexpr float most_rephased_alignment = 0.5f;
constexpr int least_rephased_harmonics = 3;
constexpr float least_rephase_step = 0.35f;  // natural log: 1.5 dB
constexpr double rephase_rise_reach_s = 0.030, rephase_early_reach_s = 0.090;

bool struck_in_new_phase(HarmonicEnergy& energy, StringPhase& phase, const domain::note::TimedNote& held,
                         const domain::note::TimedNote& note) {
    // A strike well before the network's start is that note's own, heard late: the later splits place it.
    const auto earlier = steepest_rise(energy, note.start - rephase_early_reach_s, note.start - rephase_rise_reach_s,
                                       note.pitch, restrike_harmonics);
    const auto rise = steepest_rise(energy, note.start - rephase_rise_reach_s, note.start + rephase_rise_reach_s,
                                    note.pitch, restrike_harmonics);
    if (!rise || (earlier && earlier->size >= least_rephase_step && earlier->size > rise->size)) return false;
    if (rise->size < least_rephase_step && release_depth(energy, note.start, note.pitch) < least_rephase_step) return false;
    const auto through = phase.through(held.start, note.start, note.start + note.duration, note.pitch);
    return through && through->harmonics >= least_rephased_harmonics && through->alignment < most_rephased_alignment;
}

}  // namespace

std::vector<domain::note::TimedNote> merge_unstruck_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& audio,
    bool bass_alone) {
    if (notes.size() < 2) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    HarmonicEnergy fine(audio, between_window_s);
    StringPhase phase(audio, sixteenth_reach);
    std::vector<domain::note::TimedNote> kept;
    kept.reserve(notes.size());
    for (const domain::note::TimedNote& note : notes) {
        if (!kept.empty()) {
            domain::note::TimedNote& last = kept.back();
            const double last_end = last.start + last.duration;
            if (last.pitch == note.pitch && note.start - last_end <= repeat_gap_s && note.start > last.start) {
                if (const auto attack = attack_after_early_piece(energy, last, note.start)) {
                    last.start = std::min(*attack, note.start);
                    last.duration = std::max(last_end, note.start + note.duration) - last.start;
                    continue;
                }
            }
            if (last.pitch == note.pitch && note.start - last_end <= repeat_gap_s && note.start > last.start &&
                !struck_again(energy, fine, activations, note.start, note.pitch, bass_alone) &&
                !(bass_alone && quiet_repeat_after_release(activations, energy, note.start, note.pitch)) &&
                !(bass_alone && struck_in_new_phase(energy, phase, last, note))) {
                last.duration = std::max(last_end, note.start + note.duration) - last.start;
                continue;
            }
            // In the mix another voice heard inside a held note (a chord tone, a harmonic) may
            // stand between it and a repeat of it: the held note goes on under it.
            if (!bass_alone && kept.size() >= 2) {
                domain::note::TimedNote& held = kept[kept.size() - 2];
                const double held_end = held.start + held.duration;
                const int apart = std::abs(int{last.pitch} - int{note.pitch});
                if (held.pitch == note.pitch && apart % 12 != 0 && last.start >= held.start &&
                    held_end >= last.start - contiguous_s && note.start - last_end <= repeat_gap_s &&
                    note.start > last.start && !struck_again(energy, fine, activations, note.start, note.pitch, false)) {
                    held.duration = std::max(held_end, note.start + note.duration) - held.start;
                    continue;
                }
            }
        }
        kept.push_back(note);
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
