/*
 * Builds a demo session from constant tables and synthesizes its audio, with no file to read. The
 * step pattern becomes notes and the chord table becomes regions, and the waveform overview is
 * computed from those notes by formula, not from rendered samples. Rendering then takes a session,
 * draws the bass from its notes and the pads and drums from fixed patterns at its tempo, and mixes
 * the two. Build the session first, since the renderer gets its length, notes and tempo from it.
 */
#include "murrel-quindle-engine/infra/decode/demo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/note_id.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"

namespace murrel_quindle_engine::infra::decode {
namespace {

using domain::note::BassNote;
using domain::note::NoteTechnique;
using namespace domain::session;

// At 112 beats per minute a sixteenth lasts about 133.93 ms. The bar and beat below are 16 and 4
// of these and must change with it.
constexpr double sixteenth_ms = 60000.0 / 112.0 / 4.0;
constexpr double bar_ms = 2142.857142857143;
constexpr double beat_ms = 535.7142857142857;
// Eight bars of 2142.857 ms make 17142.857, rounded up to a whole millisecond.
constexpr std::uint64_t groove_ms = 17143;
constexpr std::uint32_t rate = 44100;

// Position and length are counted in sixteenths from the start of a four-bar pattern, so step runs
// from 0 to 63.
struct Step {
    std::size_t string;
    std::uint32_t step;
    std::uint32_t length;
    std::uint8_t fret;
    std::uint8_t velocity;
    NoteTechnique technique;
};

using T = NoteTechnique;
constexpr std::array<Step, 29> demo_pattern{{
    {3, 0, 3, 0, 124, T::Normal},   {3, 3, 1, 0, 40, T::Ghost},     {1, 4, 2, 2, 96, T::Normal},
    {2, 6, 2, 2, 64, T::HammerOn},  {3, 8, 2, 0, 120, T::Normal},   {3, 10, 2, 3, 66, T::Slide},
    {2, 12, 2, 0, 94, T::Normal},   {2, 14, 2, 2, 62, T::Normal},   {2, 16, 3, 3, 122, T::Normal},
    {2, 19, 1, 3, 38, T::Ghost},    {1, 20, 2, 5, 98, T::Normal},   {1, 22, 2, 2, 64, T::PullOff},
    {2, 24, 3, 3, 118, T::Normal},  {2, 27, 1, 2, 60, T::Slide},    {2, 28, 4, 0, 94, T::Normal},
    {2, 32, 3, 0, 124, T::Normal},  {2, 35, 1, 0, 42, T::Ghost},    {0, 36, 2, 2, 126, T::Slap},
    {1, 38, 2, 2, 68, T::Normal},   {2, 40, 2, 0, 102, T::Normal},  {2, 42, 2, 3, 66, T::HammerOn},
    {1, 44, 2, 0, 94, T::Normal},   {1, 46, 2, 2, 70, T::Slide},    {2, 48, 3, 2, 122, T::Normal},
    // the fill
    {2, 51, 1, 2, 42, T::Ghost},    {1, 52, 2, 4, 96, T::Normal},   {0, 54, 2, 4, 126, T::Slap},
    {1, 56, 4, 1, 68, T::Normal},   {2, 60, 4, 2, 118, T::Slide},
}};

struct DemoChord {
    std::string_view name;
    std::string_view degree;
};
// One chord per bar, repeated after four. The pad voicings below follow the same order, so a
// change here needs the same change there.
constexpr std::array<DemoChord, 4> demo_chords{{{"Em7", "1m7"}, {"Cmaj7", "b6maj7"}, {"Am7", "4m7"}, {"B7", "5(7)"}}};
// MIDI note numbers: 52, 55, 59, 62 are E, G, B, D, the tones of Em7.
constexpr std::array<std::array<int, 4>, 4> demo_pad_voicings{
    {{52, 55, 59, 62}, {48, 52, 55, 59}, {45, 48, 52, 55}, {47, 51, 54, 57}}};

std::uint64_t round_ms(double ms) { return domain::note::round_to_u64(ms); }

// Interleaves the channels as left, right, left, right. The left length sets the frame count, so
// right must be at least as long.
pcm_core::AudioBuffer stereo_of(const std::vector<float>& left, const std::vector<float>& right) {
    pcm_core::AudioBuffer out{pcm_core::Stereo{}, std::vector<float>(2 * left.size()), rate, false};
    for (std::size_t j = 0; j < left.size(); ++j) {
        out.samples[2 * j] = left[j];
        out.samples[2 * j + 1] = right[j];
    }
    return out;
}

// A linear congruential generator that wraps at 32 bits. The fixed seed makes each render draw the
// same sequence, and the top 23 bits are scaled to the range from -1 up to, but not including, 1.
struct Noise {
    std::uint32_t state = 0x13579BDFu;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 9) * std::ldexp(1.0, -23) * 2.0 - 1.0;
    }
};

}  // namespace

// Each point takes the level at the middle of its slice of the groove. With 640 points a slice is
// about 26.8 ms, so the first is taken near 13.4 ms. A count of 0 gives an empty result.
std::vector<WaveformPoint> demo_waveform_overview(std::span<const BassNote> notes, std::size_t count) {
    std::vector<WaveformPoint> points;
    points.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double t = (static_cast<double>(j) + 0.5) / static_cast<double>(count) * static_cast<double>(groove_ms);
        const double beat = t / beat_ms;
        // Jumps to 0.24 on each beat and decays before the next, which makes the beats visible
        // even where no note sounds.
        const double pulse = std::exp(-9.5 * (beat - std::floor(beat))) * 0.24;
        double activity = 0.0;
        for (const BassNote& n : notes) {
            const double start = static_cast<double>(n.start_ms), end = static_cast<double>(n.end_ms);
            if (start > t || t > end) continue;
            // The floor of 1 ms keeps a note of zero length from dividing by zero.
            const double u = (t - start) / std::max(end - start, 1.0);
            // The level ramps up over the first fourteenth of the note, then decays. Overlapping
            // notes do not add up; the strongest one counts.
            activity = std::max(activity, std::exp(-1.45 * u) * std::min(14.0 * u, 1.0) *
                                              (static_cast<double>(n.velocity) / 127.0) * 0.72);
        }
        const double level =
            std::clamp(std::abs(std::sin(0.61 * static_cast<double>(j))) * 0.05 + 0.04 + pulse + activity, 0.06, 0.95);
        const float peak = static_cast<float>(level);
        // The second value is 0.58 of the level, so 0.5 gives 0.29. Since the level is at least
        // 0.06, the lower bound of 0.03 stays under the upper one, as clamp requires.
        points.push_back(WaveformPoint{peak, std::clamp(static_cast<float>(0.58 * level), 0.03f, peak)});
    }
    return points;
}

Session build_demo_groove() {
    Session s;
    std::uint64_t counter = 1;
    for (std::uint32_t h = 0; h < 2; ++h) {
        for (const Step& record : demo_pattern) {
            Step r = record;
            // The second pass ends differently: the notes at steps 56 and 60 move to string 0,
            // fret 2 and string 1, fret 4. The change goes into a copy, as the table is constant.
            if (h == 1 && record.step >= 56) {
                r.string = record.step == 56 ? 0 : 1;
                r.fret = record.step == 56 ? 2 : 4;
            }
            // The second pass starts 64 sixteenths later, so its step 60 becomes 124 and falls at
            // about 16607 ms.
            const std::uint32_t step = r.step + 64 * h;
            BassNote n;
            n.start_ms = round_ms(step * sixteenth_ms);
            // Notes sound for 90 percent of their written length, which leaves a gap before the
            // next one. A single sixteenth lasts about 120.5 ms.
            const std::uint64_t duration = std::max<std::uint64_t>(round_ms(r.length * sixteenth_ms * 0.9), 60);
            n.end_ms = std::min(n.start_ms + duration, groove_ms);
            n.id = domain::note::next_note_id(counter).value_or(std::string{});
            n.string = r.string;
            n.fret = r.fret;
            n.pitch = domain::note::open_string_pitch(domain::note::BassTuning::Standard, r.string) + r.fret;
            n.velocity = r.velocity;
            n.technique = r.technique;
            n.confidence = 0.96f;
            n.source_stem = "bass";
            s.notes.push_back(std::move(n));
        }
    }
    domain::note::sort_notes_by_start(s.notes);

    for (std::uint32_t j = 0; j < 8; ++j) {
        const DemoChord& c = demo_chords[j % 4];
        ChordRegion region;
        region.start_ms = round_ms(j * bar_ms);
        // Uses the same product as the next region's start, so neighbours meet without a gap or
        // overlap.
        region.end_ms = std::min(round_ms((j + 1) * bar_ms), groove_ms);
        // A name that fails to parse leaves the chord at its default; the region is still added
        // with its degree.
        if (auto parsed = harmony_core::note::pitch::parse_chord_name(c.name)) region.chord = std::move(*parsed);
        region.degree = std::string(c.degree);
        region.confidence = 0.94f;
        s.chords.push_back(std::move(region));
    }

    // Needs the finished note list. The finer level has four points for each one here.
    s.waveform_overview = demo_waveform_overview(s.notes, 640);
    s.waveform_levels = {s.waveform_overview, demo_waveform_overview(s.notes, 2560)};
    s.title = "Midnight Pocket Groove";
    s.source_file_name = std::string(demo_file_name());
    // 17.143 seconds at 44100 Hz are 756006 whole frames.
    s.audio_metadata = AudioMetadata{std::string(demo_audio_id), rate, 2, groove_ms, 756006, 0.88f};
    s.key_signature = KeySignature{"E", "minor", 0.96f};
    s.tempo_bpm = 112.0f;
    s.bass_lane = MixLane{1.0f, false, false};
    s.backing_lane = MixLane{1.0f, false, false};
    s.synth_lane = MixLane{1.0f, true, false};
    s.playback = PlaybackSnapshot{0, groove_ms, 1.0, 0.0f, 1.0f, 0};
    // 8571 ms is the end of the fourth bar, one pass of the pattern.
    s.loop_region = LoopRegion{0, 8571, false};
    s.note_id_counter = counter;
    s.zoom = 1.6f;
    s.is_demo = true;
    s.has_stems = true;
    s.snap_to_grid = true;
    s.chord_display = ChordDisplayMode::Absolute;
    s.follow_playhead = true;
    s.tuning = domain::note::BassTuning::Standard;
    s.grid = domain::note::QuantizeGrid::Sixteenth;
    return s;
}

// Note times are in milliseconds, so a different tempo moves the pads and drums but not the bass.
DemoAudio render_demo_groove(const Session& session) {
    const std::size_t n =
        domain::note::round_to_u64(static_cast<double>(session_end_ms(session)) / 1000.0 * rate);
    const StereoSamples bass = render_notes_stereo(session.notes, n);

    const auto tempo = session.tempo_bpm;
    // A missing, non-finite or very low tempo falls back to 120, while one between 20 and 40 is
    // raised to 40.
    const float bpm = tempo && std::isfinite(*tempo) && *tempo > 20.0f ? std::max(*tempo, 40.0f) : 120.0f;
    // At 112 this is 5906.25 frames, rounded to 5906. Bars are built from the rounded step so that
    // pads and drums stay aligned.
    const auto step = static_cast<std::size_t>(std::round(60.0f / bpm * 0.25f * 44100.0f));
    const std::size_t bar = 16 * step;
    std::vector<float> left(n, 0.0f), right(n, 0.0f);

    // The last round covers the incomplete bar at the end. Since b is at most n / bar, the
    // subtraction below cannot wrap, and an exact fit leaves 0 frames.
    for (std::size_t b = 0; b <= n / bar; ++b) {
        const auto& voicing = demo_pad_voicings[b % 4];
        const std::size_t frames = std::min(n - b * bar, bar);
        for (std::size_t k = 0; k < 4; ++k) {
            // Alternate voices lean left and right, and the two gains sum to 1.
            const double right_gain = (k == 0 || k == 2) ? 0.38 : 0.62;
            const double left_gain = 1.0 - right_gain;
            // Equal temperament around note 69 at 440 Hz: note 52 gives about 164.8 Hz.
            const double omega = 2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (std::clamp(voicing[k], 0, 127) - 69) / 12.0);
            for (std::size_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / rate;
                const double v = (0.25 * std::sin(2.0 * omega * t) + std::sin(omega * t)) * std::min(t / 0.03, 1.0) *
                                 std::exp(-1.15 * t) * 0.075;
                left[b * bar + i] += static_cast<float>(left_gain * v);
                right[b * bar + i] += static_cast<float>(right_gain * v);
            }
        }
    }

    // Shared by the snare and hat parts below, so adding, removing or reordering a draw changes
    // the noise of the hits after it.
    Noise noise;
    for (std::size_t s = 0; s * step < n; ++s) {
        const std::size_t offset = s * step;
        const std::size_t p = s % 16;
        if (p == 0 || p == 6 || p == 8 || p == 10) {
            const double gain = s % 8 == 0 ? 0.42 : 0.28;
            double phase = 0.0;
            for (std::size_t i = 0; i < 7056 && offset + i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                // The pitch falls from 143 Hz towards 48 Hz, so the phase is summed frame by
                // frame. Multiplying the current frequency by t would bend the sweep.
                phase += 2.0 * std::numbers::pi * (48.0 + 95.0 * std::exp(-28.0 * t)) / rate;
                const auto v = static_cast<float>(std::sin(phase) * std::exp(-16.0 * t) * gain);
                left[offset + i] += v;
                right[offset + i] += v;
            }
        }
        if (p == 4 || p == 12) {
            for (std::size_t i = 0; i < 6174 && offset + i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                // 1225.2212 radians per second is a tone of 195 Hz, equal in both channels; only
                // the noise differs between them.
                const double tone = std::sin(1225.2212 * t) * std::exp(-24.0 * t) * 0.22;
                const double part = std::exp(-22.0 * t) * noise.next() * 0.16;
                left[offset + i] += static_cast<float>(0.92 * part + tone);
                right[offset + i] += static_cast<float>(tone + 1.08 * part);
            }
        }
        if (s % 2 == 0) {
            const double gain = s % 4 == 0 ? 0.1 : 0.06;
            double previous = 0.0;
            for (std::size_t i = 0; i < 1984 && offset + i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                const double value = noise.next();
                // Subtracting the previous draw acts as a simple high-pass filter and leaves a
                // bright, thin tick.
                const double v = std::exp(-65.0 * t) * (value - previous) * gain;
                previous = value;
                left[offset + i] += static_cast<float>(0.72 * v);
                right[offset + i] += static_cast<float>(1.18 * v);
            }
        }
    }

    std::vector<float> bl(n), br(n), kl(n), kr(n), ml(n), mr(n);
    for (std::size_t j = 0; j < n; ++j) {
        bl[j] = std::clamp(std::tanh(bass.left[j]), -0.96f, 0.96f);
        br[j] = std::clamp(std::tanh(bass.right[j]), -0.96f, 0.96f);
        kl[j] = std::clamp(left[j], -0.92f, 0.92f);
        kr[j] = std::clamp(right[j], -0.92f, 0.92f);
        // The mix is made from the limited stems, so it is not their plain sum: 0.5 in both gives
        // tanh(0.67), about 0.585.
        ml[j] = std::clamp(std::tanh(0.72f * bl[j] + 0.62f * kl[j]), -0.96f, 0.96f);
        mr[j] = std::clamp(std::tanh(0.72f * br[j] + 0.62f * kr[j]), -0.96f, 0.96f);
    }
    return DemoAudio{stereo_of(ml, mr), stereo_of(bl, br), stereo_of(kl, kr)};
}

SessionAudio build_demo_session(const Session& session) {
    DemoAudio audio = render_demo_groove(session);
    // Copied before the bass is moved into the session audio below; it then becomes the playback
    // audio.
    pcm_core::AudioBuffer synth = audio.bass;
    SessionAudio out = new_session_audio(std::string(demo_audio_id), std::move(audio.mix), std::move(audio.bass),
                                         std::move(audio.backing));
    return set_playback_audio(std::move(out), std::move(synth));
}

std::string_view demo_file_name() noexcept { return "midnight-pocket-groove.wav"; }

}  // namespace murrel_quindle_engine::infra::decode
