#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "murrel-quindle-engine/service/transcribe/note_stage.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "pitch-core/transcription/sessions.hpp"
#include "service/rendered_song.hpp"
#include "support/bass_alone_final_songs.hpp"
#include "support/bass_alone_last_songs.hpp"
#include "support/held_roots_keys_fresh_songs.hpp"
#include "support/mix_recall_fresh_songs.hpp"
#include "support/mix_recall_held_out_songs.hpp"
#include "support/mix_recall_last_songs.hpp"
#include "support/reattack_octave_fresh_songs.hpp"
#include "support/rendered_songs.hpp"

// Bass notes from the full mix (no separation model): note precision, recall and F per
// rendered song after the decoder and after the clean-up, with every false positive and
// every miss put in a class, so that a fault in the chain shows as a class that grows.
// MQ_ACCURACY_DUMP=1 also lists every unmatched note.
namespace {

namespace bp = pitch_core::transcription::basic_pitch;
namespace transcribe = murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;

struct Estimate {
    double start = 0.0, end = 0.0;  // seconds
    int pitch = 0;
};

std::vector<Estimate> estimates_of(const std::vector<bp::NoteEvent>& notes) {
    std::vector<Estimate> out;
    for (const auto& n : notes) out.push_back({n.start_ms / 1000.0, n.end_ms / 1000.0, n.pitch});
    return out;
}

std::vector<Estimate> estimates_of(const std::vector<TimedNote>& notes) {
    std::vector<Estimate> out;
    for (const auto& n : notes) out.push_back({n.start, n.start + n.duration, n.pitch});
    return out;
}

std::vector<Estimate> estimates_of(const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes) {
    std::vector<Estimate> out;
    for (const auto& n : notes) out.push_back({n.start_ms / 1000.0, n.end_ms / 1000.0, n.pitch});
    return out;
}

constexpr double tolerance = 0.05;

// The pairing the accuracy figures use: same pitch, onsets within 50 ms, one to one.
std::vector<std::ptrdiff_t> match(const std::vector<rendered_song::Note>& ref, const std::vector<Estimate>& est) {
    std::vector<bass_lines::Note> reference;
    for (const auto& n : ref) reference.push_back({n.start, n.end, n.pitch});
    std::vector<bp::NoteEvent> estimated;
    for (const auto& e : est) {
        bp::NoteEvent n;
        n.start_ms = static_cast<std::uint64_t>(std::llround(e.start * 1000.0));
        n.end_ms = static_cast<std::uint64_t>(std::llround(e.end * 1000.0));
        n.pitch = static_cast<std::uint8_t>(e.pitch);
        estimated.push_back(n);
    }
    return bass_lines::note_pairing(reference, estimated);
}

// Which true notes the estimates found.
std::vector<char> found_notes(const std::vector<rendered_song::Note>& ref, const std::vector<Estimate>& est) {
    std::vector<char> found(ref.size(), 0);
    for (std::ptrdiff_t o : match(ref, est))
        if (o >= 0) found[static_cast<std::size_t>(o)] = 1;
    return found;
}

// False positives, first class that applies: a semitone off a true onset; an octave, a fifth
// (3rd/6th harmonic or a fourth below) or a 5th/7th harmonic of a sounding note; a second
// note on a matched onset; the right pitch 50-150 ms off a true onset; a new attack inside a
// sustained note of that pitch; any other pitch while a note sounds; no bass note sounding.
enum FalsePositive { Semitone, Octave, Fifth, OtherHarmonic, Duplicate, OnsetOff, Retrigger, Other, NoBass, fp_kinds };
constexpr std::array<const char*, fp_kinds> fp_names = {"semitone", "octave", "fifth", "harm5/7", "dup",
                                                          "onset",    "retrig", "other", "nobass"};
// Misses: the right pitch 50-150 ms off; swallowed by an earlier note of that pitch; only an
// octave, a semitone or another pitch on the onset; nothing.
enum Miss { MissOnset, Merged, MissOctave, MissSemitone, MissOtherPitch, Nothing, miss_kinds };
constexpr std::array<const char*, miss_kinds> miss_names = {"onset", "merged", "octave", "semitone", "pitch", "none"};

// Octave false positives by where they come from: on a true onset in place of the true note
// (the low note read up, its fundamental weak), on a true onset beside the true note found too
// (its octave harmonic kept as a note of its own), later inside a sounding note (a harmonic
// heard alone while the note rings), or below the sounding note.
enum OctaveKind { UpInstead, UpBeside, UpInside, Below, octave_kinds };
constexpr std::array<const char*, octave_kinds> octave_names = {"instead", "beside", "inside", "below"};

bool is_one_of(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (v == s) return true;
    return false;
}

FalsePositive classify(const Estimate& e, const std::vector<rendered_song::Note>& ref) {
    auto near = [&](const rendered_song::Note& r) { return std::fabs(r.start - e.start) <= tolerance; };
    auto sounding = [&](const rendered_song::Note& r) { return r.start - tolerance <= e.start && e.start < r.end; };
    for (const auto& r : ref)
        if (near(r) && std::abs(r.pitch - e.pitch) == 1) return Semitone;
    for (const auto& r : ref)
        if (sounding(r) && is_one_of(e.pitch - r.pitch, {12, 24, 36, -12, -24})) return Octave;
    for (const auto& r : ref)
        if (sounding(r) && is_one_of(e.pitch - r.pitch, {7, 19, 31, -5, -17})) return Fifth;
    for (const auto& r : ref)
        if (sounding(r) && is_one_of(e.pitch - r.pitch, {16, 28, 22, 34})) return OtherHarmonic;
    for (const auto& r : ref)
        if (near(r) && r.pitch == e.pitch) return Duplicate;
    for (const auto& r : ref)
        if (r.pitch == e.pitch && std::fabs(r.start - e.start) <= 0.15) return OnsetOff;
    for (const auto& r : ref)
        if (sounding(r) && r.pitch == e.pitch) return Retrigger;
    for (const auto& r : ref)
        if (sounding(r)) return Other;
    return NoBass;
}

Miss classify(const rendered_song::Note& r, const std::vector<Estimate>& est) {
    auto near = [&](const Estimate& e) { return std::fabs(r.start - e.start) <= tolerance; };
    for (const auto& e : est)
        if (e.pitch == r.pitch && std::fabs(r.start - e.start) <= 0.15) return MissOnset;
    for (const auto& e : est)
        if (e.pitch == r.pitch && e.start < r.start - tolerance && e.end > r.start) return Merged;
    for (const auto& e : est)
        if (near(e) && std::abs(e.pitch - r.pitch) % 12 == 0) return MissOctave;
    for (const auto& e : est)
        if (near(e) && std::abs(e.pitch - r.pitch) == 1) return MissSemitone;
    for (const auto& e : est)
        if (near(e)) return MissOtherPitch;
    return Nothing;
}

struct Tally {
    std::size_t reference = 0, estimated = 0, matched = 0;
    std::array<std::size_t, fp_kinds> fp{};
    std::array<std::size_t, miss_kinds> miss{};
    std::array<std::size_t, octave_kinds> octave{};
    std::size_t fp_on_offbeat = 0;  // false positives starting within 50 ms of an off-beat hi-hat
    std::size_t missed_repeats = 0;  // misses repeating the pitch of the note before
    std::vector<double> offsets;    // onset of each matched note minus the true onset, seconds
    double median_offset_ms() const {
        if (offsets.empty()) return 0.0;
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        return 1000.0 * sorted[sorted.size() / 2];
    }
    double precision() const { return estimated ? double(matched) / double(estimated) : 0.0; }
    double recall() const { return reference ? double(matched) / double(reference) : 0.0; }
    double f() const {
        const double p = precision(), r = recall();
        return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
    }
    void add(const Tally& t) {
        reference += t.reference;
        estimated += t.estimated;
        matched += t.matched;
        for (int k = 0; k < fp_kinds; ++k) fp[k] += t.fp[k];
        for (int k = 0; k < miss_kinds; ++k) miss[k] += t.miss[k];
        for (int k = 0; k < octave_kinds; ++k) octave[k] += t.octave[k];
        fp_on_offbeat += t.fp_on_offbeat;
        missed_repeats += t.missed_repeats;
        offsets.insert(offsets.end(), t.offsets.begin(), t.offsets.end());
    }
};

// MQ_ACCURACY_DUMP=2 lists the matched notes too.
bool verbose() {
    const char* v = std::getenv("MQ_ACCURACY_DUMP");
    return v != nullptr && std::string(v) == "2";
}

bool on_offbeat(double t, const rendered_song::SongSpec& spec) {
    const double beat = 60.0 / spec.bpm;
    const double x = (t - spec.lead_in) / beat - 0.5;
    return std::fabs(x - std::round(x)) * beat <= tolerance;
}

OctaveKind octave_kind(const Estimate& e, const std::vector<rendered_song::Note>& ref, const std::vector<char>& found) {
    auto sounding = [&](const rendered_song::Note& r) { return r.start - tolerance <= e.start && e.start < r.end; };
    for (std::size_t r = 0; r < ref.size(); ++r) {
        const int apart = e.pitch - ref[r].pitch;
        if (!sounding(ref[r]) || apart == 0 || apart % 12 != 0) continue;
        if (apart < 0) return Below;
        if (std::fabs(ref[r].start - e.start) > tolerance) return UpInside;
        return found[r] ? UpBeside : UpInstead;
    }
    return UpInside;
}

Tally score(const rendered_song::RenderedSong& song, const rendered_song::SongSpec& spec, const std::vector<Estimate>& est,
            const char* stage, bool dump) {
    Tally t;
    t.reference = song.bass.size();
    t.estimated = est.size();
    const std::vector<std::ptrdiff_t> owner = match(song.bass, est);
    std::vector<char> found(song.bass.size(), 0);
    for (std::size_t e = 0; e < est.size(); ++e)
        if (owner[e] >= 0) found[static_cast<std::size_t>(owner[e])] = 1;
    std::vector<std::size_t> octave_fps;
    for (std::size_t e = 0; e < est.size(); ++e) {
        if (owner[e] >= 0) {
            if (dump && verbose())
                std::printf("  %s %s ok %-8s %7.3f-%7.3f pitch %d\n", spec.name.c_str(), stage, "", est[e].start,
                            est[e].end, est[e].pitch);
            ++t.matched;
            t.offsets.push_back(est[e].start - song.bass[static_cast<std::size_t>(owner[e])].start);
            continue;
        }
        const FalsePositive k = classify(est[e], song.bass);
        ++t.fp[k];
        if (k == Octave) octave_fps.push_back(e);
        const bool offbeat = on_offbeat(est[e].start, spec);
        t.fp_on_offbeat += offbeat;
        if (dump)
            std::printf("  %s %s FP %-8s %7.3f-%7.3f pitch %d%s\n", spec.name.c_str(), stage, fp_names[k], est[e].start,
                        est[e].end, est[e].pitch, offbeat ? " (off-beat hat)" : "");
    }
    for (std::size_t e : octave_fps) {
        const OctaveKind k = octave_kind(est[e], song.bass, found);
        ++t.octave[k];
        if (dump)
            std::printf("  %s %s octave %-8s %7.3f pitch %d\n", spec.name.c_str(), stage, octave_names[k], est[e].start,
                        est[e].pitch);
    }
    for (std::size_t r = 0; r < song.bass.size(); ++r) {
        if (found[r]) continue;
        const Miss k = classify(song.bass[r], est);
        ++t.miss[k];
        t.missed_repeats += r > 0 && song.bass[r - 1].pitch == song.bass[r].pitch;
        if (dump)
            std::printf("  %s %s FN %-8s %7.3f-%7.3f pitch %d\n", spec.name.c_str(), stage, miss_names[k],
                        song.bass[r].start, song.bass[r].end, song.bass[r].pitch);
    }
    return t;
}

void print_header(const char* stage) {
    std::printf("\n%s\n%-17s %5s %5s %5s %4s %4s |", stage, "song", "P", "R", "F", "est", "FP");
    for (const char* n : fp_names) std::printf(" %7s", n);
    std::printf(" %6s | %4s |", "offbt", "FN");
    for (const char* n : miss_names) std::printf(" %7s", n);
    std::printf(" %6s | %6s | %5s %5s |", "repeat", "lag ms", "retr%", "oct%");
    for (const char* n : octave_names) std::printf(" %7s", n);
    std::printf("\n");
}

void print_row(const char* name, const Tally& t) {
    std::printf("%-17s %5.3f %5.3f %5.3f %4zu %4zu |", name, t.precision(), t.recall(), t.f(), t.estimated,
                t.estimated - t.matched);
    for (std::size_t n : t.fp) std::printf(" %7zu", n);
    std::printf(" %6zu | %4zu |", t.fp_on_offbeat, t.reference - t.matched);
    for (std::size_t n : t.miss) std::printf(" %7zu", n);
    std::printf(" %6zu | %6.1f", t.missed_repeats, t.median_offset_ms());
    const double found = t.estimated ? double(t.estimated) : 1.0;
    std::printf(" | %5.1f %5.1f |", 100.0 * double(t.fp[Retrigger]) / found, 100.0 * double(t.fp[Octave]) / found);
    for (std::size_t n : t.octave) std::printf(" %7zu", n);
    std::printf("\n");
}

// MQ_ACTIVATION_CACHE=<dir> keeps each song's Basic Pitch activations (and its rendering)
// there, keyed by the song's MIDI, so that work on the decoding and the clean-up does not rerun the network; the
// note stage then runs from the activations on (the same steps the job takes after inference).
std::optional<bp::BasicPitchActivations> cached_activations(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::uint64_t frames = 0;
    if (!in.read(reinterpret_cast<char*>(&frames), sizeof frames)) return std::nullopt;
    bp::BasicPitchActivations a{std::vector<float>(frames * bp::pitch_bins), std::vector<float>(frames * bp::pitch_bins)};
    const auto bytes = static_cast<std::streamsize>(frames * bp::pitch_bins * sizeof(float));
    if (!in.read(reinterpret_cast<char*>(a.notes.data()), bytes) || !in.read(reinterpret_cast<char*>(a.onsets.data()), bytes))
        return std::nullopt;
    return a;
}

void cache_activations(const std::filesystem::path& file, const bp::BasicPitchActivations& a) {
    std::filesystem::create_directories(file.parent_path());
    const auto temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        const std::uint64_t frames = a.frame_count();
        const auto bytes = static_cast<std::streamsize>(frames * bp::pitch_bins * sizeof(float));
        out.write(reinterpret_cast<const char*>(&frames), sizeof frames);
        out.write(reinterpret_cast<const char*>(a.notes.data()), bytes);
        out.write(reinterpret_cast<const char*>(a.onsets.data()), bytes);
    }
    std::filesystem::rename(temporary, file);
}

// The rendered song is kept beside its activations too: rendering is most of a run's time.
std::optional<rendered_song::RenderedSong> cached_render(const std::filesystem::path& file,
                                                         rendered_song::RenderedSong truth) {
    const std::string wav = file.string() + ".wav";
    if (!std::filesystem::exists(wav)) return std::nullopt;
    auto audio = codec_core::audio::decode::decode_audio_file(wav, codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    if (!audio) return std::nullopt;
    truth.audio = std::move(*audio);
    return truth;
}

void keep_render(const std::filesystem::path& rendered, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    const auto temporary = file.string() + ".wav.part";
    std::error_code ec;
    std::filesystem::copy_file(rendered, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(temporary, file.string() + ".wav", ec);
}

// Which songs (state.range(0)): the shared eight, the development set, the held-out set; and
// what is heard (state.range(1)): the mix, or the bass alone (the true stem).
const std::vector<mq_bench::MixSong>& song_set(std::int64_t which) {
    static const std::vector<mq_bench::MixSong> shared = mq_bench::accuracy_mix_songs();
    switch (which) {
        case 0: return shared;
        case 1: return mq_bench::development_songs();
        case 2: return mq_bench::fresh_songs();
        case 3: return mq_bench::program_songs();
        case 4: return mq_bench::fresh_program_songs();
        case 5: return mq_bench::second_fresh_program_songs();
        case 6: return mq_bench::third_fresh_program_songs();
        case 7: return mq_bench::bass_alone_fresh_program_songs();
        case 8: return mq_bench::fourth_fresh_program_songs();
        case 9: return mq_bench::fifth_fresh_program_songs();
        case 10: return mq_bench::sixth_fresh_program_songs();
        case 11: return mq_bench::seventh_fresh_program_songs();
        case 12: return mq_bench::eighth_fresh_program_songs();
        case 13: return mq_bench::ninth_fresh_program_songs();
        case 14: return mq_bench::tenth_fresh_program_songs();
        case 15: return mq_bench::eleventh_fresh_program_songs();
        case 16: return mq_bench::twelfth_fresh_program_songs();
        case 17: return mq_bench::thirteenth_fresh_program_songs();
        case 18: return mq_bench::fourteenth_fresh_program_songs();
        case 19: return mq_bench::fifteenth_fresh_program_songs();
        case 20: return mq_bench::sixteenth_fresh_program_songs();
        case 21: return mq_bench::held_roots_under_drums_songs();
        case 22: return mq_bench::slap_development_songs();
        case 23: return mq_bench::slap_fresh_program_songs();
        case 24: return mq_bench::low_line_songs();
        case 25: return mq_bench::fresh_low_line_songs();
        case 26: return mq_bench::second_fresh_low_line_songs();
        case 27: return mq_bench::held_roots_settled_songs();
        case 29: return mq_bench::held_roots_and_repeats_songs();
        case 30: return mq_bench::ghosts_and_fast_lines_fresh_songs();
        case 31: return mq_bench::held_roots_fresh_songs();
        case 32: return mq_bench::fast_fm_synth_songs();
        case 33: return mq_bench::short_repeats_fresh_songs();
        case 34: return mq_bench::held_roots_second_fresh_songs();
        case 36: return mq_bench::bass_alone_settled_fresh_songs();
        case 60: return mq_bench::bass_alone_rephased_fresh_songs();
        case 61: return mq_bench::bass_alone_last_songs();
        case 62: return mq_bench::bass_alone_final_songs();
        case 70: return mq_bench::held_roots_third_fresh_songs();
        case 71: return mq_bench::held_roots_keys_fresh_songs();
        case 72: return mq_bench::reattack_octave_fresh_songs();
        case 80: return mq_bench::mix_recall_fresh_songs();
        case 81: return mq_bench::mix_recall_last_songs();
        case 82: return mq_bench::mix_recall_held_out_songs();
        default: return mq_bench::short_notes_fresh_program_songs();
    }
}

// The frame timing is not a plain multiple of the hop; the frame nearest a time.
long nearest_frame(double seconds) {
    const double hop = 256.0 / 22050.0;
    auto t = static_cast<long>(std::lround(seconds / hop));
    while (t > 0 && bp::basic_pitch_frame_seconds(static_cast<std::uint64_t>(t)) > seconds + hop / 2) --t;
    while (bp::basic_pitch_frame_seconds(static_cast<std::uint64_t>(t)) < seconds - hop / 2) ++t;
    return t;
}

// MQ_ONSET_SHAPE=1: per song, the mean onset and note activation of the true note's bin (and
// the onset an octave up) from 3 frames before to 8 after the frame nearest each true onset,
// with the audio's own attack: the mean RMS of the same 256-sample frames. Where the network
// puts its onset on a timbre against where the sound starts.
void print_onset_shape(const std::string& name, const rendered_song::RenderedSong& song,
                       const bp::BasicPitchActivations& a) {
    constexpr int before = 3, after = 8, width = before + after + 1;
    const std::size_t frames = a.frame_count();
    std::array<double, width> onset{}, octave{}, note{}, rms{};
    std::size_t count = 0;
    const pcm_core::AudioBuffer& audio = song.audio;
    const std::size_t channels = audio.channel_count();
    const double hop = 256.0 / 22050.0;
    for (const auto& r : song.bass) {
        const int bin = r.pitch - 21;
        const long t0 = nearest_frame(r.start);
        if (bin < 0 || bin + 12 >= static_cast<int>(bp::pitch_bins) || t0 < before ||
            t0 + after >= static_cast<long>(frames))
            continue;
        ++count;
        for (int d = -before; d <= after; ++d) {
            const auto f = static_cast<std::size_t>(t0 + d);
            onset[d + before] += a.onsets[f * bp::pitch_bins + bin];
            octave[d + before] += a.onsets[f * bp::pitch_bins + bin + 12];
            note[d + before] += a.notes[f * bp::pitch_bins + bin];
            const double from = double(bp::basic_pitch_frame_seconds(f)) * audio.sample_rate;
            const auto begin = static_cast<std::size_t>(std::max(0.0, from));
            const std::size_t end = std::min(audio.frame_count(), begin + static_cast<std::size_t>(hop * audio.sample_rate));
            double sum = 0.0;
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t c = 0; c < channels; ++c) {
                    const double v = audio.samples[i * channels + c];
                    sum += v * v;
                }
            rms[d + before] += end > begin ? std::sqrt(sum / double((end - begin) * channels)) : 0.0;
        }
    }
    if (count == 0) return;
    auto row = [&](const char* what, const std::array<double, width>& v, double scale) {
        std::printf("  %-14s %-7s", name.c_str(), what);
        for (double x : v) std::printf(" %5.2f", x / double(count) * scale);
        std::printf("\n");
    };
    std::printf("  %-14s %-7s", name.c_str(), "frame");
    for (int d = -before; d <= after; ++d) std::printf(" %5d", d);
    std::printf("   (%zu notes, frame %.1f ms)\n", count, hop * 1000.0);
    row("onset", onset, 1.0);
    row("oct-on", octave, 1.0);
    row("note", note, 1.0);
    row("rms x10", rms, 10.0);
}

// MQ_MISS_ACTIVATION=1: for each true note the note stage missed, what the network heard there:
// the highest onset at its pitch and an octave up within 50 ms of its start, and the highest note
// activation at its pitch over its first 60 ms.
void print_miss_activations(const std::string& name, const rendered_song::RenderedSong& song, const std::vector<Estimate>& est,
                            const bp::BasicPitchActivations& a) {
    const std::vector<char> found = found_notes(song.bass, est);
    auto peak = [&](const std::vector<float>& m, double from, double to, int pitch) {
        float best = 0.0f;
        if (pitch < 21 || pitch > 108) return best;
        for (std::size_t f = 0; f < a.frame_count(); ++f) {
            const double t = bp::basic_pitch_frame_seconds(f);
            if (t >= from && t <= to) best = std::max(best, m[f * bp::pitch_bins + static_cast<std::size_t>(pitch - 21)]);
        }
        return best;
    };
    transcribe::postprocess::HarmonicEnergy energy(song.audio);
    for (std::size_t r = 0; r < song.bass.size(); ++r) {
        if (found[r]) continue;
        const auto& n = song.bass[r];
        // The true note before: its pitch and the gap from its end (a repeat after a release or a new pitch).
        const int before_pitch = r > 0 ? song.bass[r - 1].pitch : 0;
        const double gap_ms = r > 0 ? 1000.0 * (n.start - song.bass[r - 1].end) : 0.0;
        std::printf("  miss %s %7.3f %3.0f ms pitch %d (before %d, gap %.0f ms): onset %.2f oct-on %.2f note %.2f |",
                    name.c_str(), n.start, 1000.0 * (n.end - n.start), n.pitch, before_pitch, gap_ms, peak(a.onsets, n.start - 0.05, n.start + 0.05, n.pitch),
                    peak(a.onsets, n.start - 0.05, n.start + 0.05, n.pitch + 12), peak(a.notes, n.start, n.start + 0.06, n.pitch));
        // The level (dB) at the pitch's lowest three harmonics every 10 ms from 60 ms before to 80 after.
        for (int k = -6; k <= 8; ++k)
            std::printf(" %5.1f", 4.343 * energy.log_energy(n.start + 0.01 * k, n.pitch, 3));
        const auto rise = transcribe::postprocess::steepest_rise(energy, n.start - 0.03, n.start + 0.04, n.pitch, 8);
        std::printf(" | rise %.1f dB at %+.0f ms\n", rise ? 4.343 * rise->size : 0.0, rise ? 1000.0 * (rise->seconds - n.start) : 0.0);
    }
}

// MQ_SHADOW_COST=<frames>: true notes whose own onset peak (at or above 0.5, within 2 frames of
// the start, in the network's onsets; the mix recipe's onsets inferred from note rises are left
// out) has a stronger peak of its bin at most <frames> before it, where the decoder starts no
// note; and how many of those the note stage still missed.
void print_shadow_cost(const std::string& name, const rendered_song::RenderedSong& song, const std::vector<Estimate>& est,
                       const bp::BasicPitchActivations& a, std::size_t shadow) {
    const std::vector<std::ptrdiff_t> owner = match(song.bass, est);
    std::vector<char> found(song.bass.size(), 0);
    for (std::ptrdiff_t o : owner)
        if (o >= 0) found[static_cast<std::size_t>(o)] = 1;
    const std::size_t frames = a.frame_count();
    auto on = [&](std::size_t f, std::size_t b) { return a.onsets[f * bp::pitch_bins + b]; };
    auto peak = [&](std::size_t f, std::size_t b) {
        return f + 1 < frames && on(f, b) >= 0.5f && on(f, b) > (f > 0 ? on(f - 1, b) : 0.0f) && on(f, b) > on(f + 1, b);
    };
    std::size_t shadowed = 0, missed = 0, gaps[3] = {0, 0, 0};
    for (std::size_t r = 0; r < song.bass.size(); ++r) {
        const auto& n = song.bass[r];
        const int bin = n.pitch - 21;
        if (bin < 0 || bin >= static_cast<int>(bp::pitch_bins)) continue;
        const auto b = static_cast<std::size_t>(bin);
        const long t0 = nearest_frame(n.start);
        bool hit = false;
        std::size_t gap = 0;
        for (long t = std::max(0L, t0 - 2); !hit && t <= t0 + 2 && t < static_cast<long>(frames); ++t) {
            const auto f = static_cast<std::size_t>(t);
            if (!peak(f, b)) continue;
            for (std::size_t d = 1; d <= shadow && d <= f; ++d)
                if (peak(f - d, b) && on(f - d, b) > on(f, b)) { hit = true; gap = d; break; }
        }
        if (!hit) continue;
        ++shadowed;
        ++gaps[gap < 5 ? 0 : gap < 9 ? 1 : 2];
        if (!found[r]) ++missed;
    }
    std::printf("  shadow %s notes %zu shadowed %zu (gap 1-4 %zu, 5-8 %zu, 9+ %zu) missed %zu\n", name.c_str(), song.bass.size(),
                shadowed, gaps[0], gaps[1], gaps[2], missed);
}

// MQ_REPEAT_PHASE=1: for each note the note stage found right after a note of its pitch (within
// 90 ms of its end), whether it is a true repeat or a re-attack inside a held note, with what the
// audio says there: the onset, the release before it, the fundamental's dip and return, the rise
// of harmonics 3-8 and the held string's phase carried through (read once the note stage has run).
void print_repeat_phase(const std::string& name, const rendered_song::RenderedSong& song, const std::vector<TimedNote>& notes,
                        const bp::BasicPitchActivations& a) {
    const std::vector<Estimate> est = estimates_of(notes);
    const std::vector<std::ptrdiff_t> owner = match(song.bass, est);
    transcribe::postprocess::HarmonicEnergy energy(song.audio);
    transcribe::postprocess::StringPhase phase(song.audio);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && notes[j - 1].pitch != notes[i].pitch) --j;
        if (j == 0) continue;
        const TimedNote& held = notes[j - 1];
        const TimedNote& note = notes[i];
        if (note.start - (held.start + held.duration) > 0.09) continue;
        const char* kind = "other";
        if (owner[i] >= 0) {
            const auto r = static_cast<std::size_t>(owner[i]);
            kind = r > 0 && song.bass[r - 1].pitch == note.pitch && song.bass[r - 1].end > note.start - 0.2 ? "REPEAT" : "ok";
        } else if (classify(est[i], song.bass) == Retrigger) {
            kind = "RETRIG";
        }
        const auto p = phase.through(held.start, note.start, note.start + note.duration, note.pitch);
        float onset = 0.0f;
        for (std::size_t f = 0; f < a.frame_count() && note.pitch >= 21 && note.pitch <= 108; ++f)
            if (std::fabs(bp::basic_pitch_frame_seconds(f) - note.start) <= 0.04)
                onset = std::max(onset, a.onsets[f * bp::pitch_bins + static_cast<std::size_t>(note.pitch - 21)]);
        std::printf("  phase %-16s %-6s %7.3f held %6.3f pitch %2d | onset %.2f release %5.2f | ", name.c_str(), kind,
                    note.start, note.start - held.start, note.pitch, onset,
                    transcribe::postprocess::release_depth(energy, note.start, note.pitch));
        // The fundamental alone: its lowest level from 40 ms before to 30 ms after against its median
        // 120-60 ms before, and its highest 0-60 ms after against that lowest; harmonics 3-8's steepest rise.
        const double f0 = transcribe::postprocess::pitch_frequency(note.pitch);
        const double fundamental[] = {f0};
        std::array<float, 7> settled{};
        for (int k = 0; k < 7; ++k) settled[static_cast<std::size_t>(k)] = energy.log_energy_at(note.start - 0.12 + 0.01 * k, fundamental);
        std::ranges::nth_element(settled, settled.begin() + 3);
        float low = 1e9f, high = -1e9f;
        for (int k = -4; k <= 3; ++k) low = std::min(low, energy.log_energy_at(note.start + 0.01 * k, fundamental));
        for (int k = 0; k <= 6; ++k) high = std::max(high, energy.log_energy_at(note.start + 0.01 * k, fundamental));
        std::array<double, 6> upper{};
        std::size_t n = 0;
        for (int h = 3; h <= 8; ++h)
            if (h * f0 <= 2500.0) upper[n++] = h * f0;
        const auto up = transcribe::postprocess::steepest_rise(energy, note.start - 0.03, note.start + 0.03,
                                                               std::span<const double>(upper.data(), n));
        std::array<double, 8> between{};
        std::size_t m = 0;
        for (int h = 1; h <= 8; ++h)
            if ((h + 0.5) * f0 <= 1200.0) between[m++] = (h + 0.5) * f0;
        const auto gap = transcribe::postprocess::steepest_rise(energy, note.start - 0.03, note.start + 0.03,
                                                                std::span<const double>(between.data(), m));
        std::array<double, 8> on{};
        for (std::size_t k = 0; k < m; ++k) on[k] = static_cast<double>(k + 1) * f0;
        const std::span<const double> on_span(on.data(), m), between_span(between.data(), m);
        const float excess =
            (energy.log_energy_at(note.start + 0.06, between_span) - energy.log_energy_at(note.start - 0.07, between_span)) -
            (energy.log_energy_at(note.start + 0.06, on_span) - energy.log_energy_at(note.start - 0.07, on_span));
        std::printf("f0drop %5.2f f0rise %5.2f up %5.2f between %5.2f excess %5.2f | ", settled[3] - low, high - low,
                    up ? up->size : 0.0f, gap ? gap->size : 0.0f, excess);
        if (p)
            std::printf("align %5.2f h %d level %5.2f\n", p->alignment, p->harmonics, p->level_change);
        else
            std::printf("none\n");
    }
}

// MQ_SWALLOWED=1: each true repeat (the pitch of the true note before) that the note stage left
// inside a note of that pitch started earlier, with what the audio and the network say at its
// onset: the onset peak, the release before it, the steepest rise, the kick's thump, the fall and
// comeback of the lowest harmonics and how much of the held note is left.
void print_swallowed(const std::string& name, const rendered_song::RenderedSong& song, const std::vector<Estimate>& est,
                     const bp::BasicPitchActivations& a) {
    const std::vector<char> found = found_notes(song.bass, est);
    transcribe::postprocess::HarmonicEnergy energy(song.audio);
    for (std::size_t r = 1; r < song.bass.size(); ++r) {
        const auto& n = song.bass[r];
        if (found[r] || song.bass[r - 1].pitch != n.pitch || n.pitch < 21 || n.pitch > 108) continue;
        const Estimate* held = nullptr;
        for (const Estimate& e : est)
            if (e.pitch == n.pitch && e.start < n.start - tolerance && e.end > n.start) held = &e;
        if (held == nullptr) continue;
        float onset = 0.0f;
        for (std::size_t f = 0; f < a.frame_count(); ++f)
            if (std::fabs(bp::basic_pitch_frame_seconds(f) - n.start) <= 0.04)
                onset = std::max(onset, a.onsets[f * bp::pitch_bins + static_cast<std::size_t>(n.pitch - 21)]);
        const auto rise = transcribe::postprocess::steepest_rise(energy, n.start - 0.03, n.start + 0.03, n.pitch, 8);
        const double t = rise ? rise->seconds : n.start;
        float before = -1e9f, low = 1e9f, back = -1e9f;
        for (int k = 3; k <= 6; ++k) before = std::max(before, energy.log_energy(t - 0.01 * k, n.pitch, 3));
        for (int k = 1; k <= 2; ++k) low = std::min(low, energy.log_energy(t - 0.01 * k, n.pitch, 3));
        for (int k = 0; k <= 1; ++k) back = std::max(back, energy.log_energy(t + 0.01 * k, n.pitch, 3));
        std::printf("  swallowed %-16s %7.3f %3.0f ms pitch %2d gap %4.0f ms vel? | onset %.2f release %5.2f rise %5.2f "
                    "fall %5.2f back %5.2f kick %d | held %.3f left %.3f\n",
                    name.c_str(), n.start, 1000.0 * (n.end - n.start), n.pitch, 1000.0 * (n.start - song.bass[r - 1].end),
                    onset, transcribe::postprocess::release_depth(energy, t, n.pitch), rise ? rise->size : 0.0f,
                    before - low, back - low, transcribe::postprocess::kick_thump(energy, t, n.pitch) ? 1 : 0,
                    n.start - held->start, held->end - n.start);
    }
}

// MQ_SONGS=a,b,... reads only the songs whose names contain one of the parts (a look at a few
// songs without rendering the whole set).
bool wanted(const std::string& name) {
    const char* only = std::getenv("MQ_SONGS");
    if (only == nullptr || *only == '\0') return true;
    const std::string list = only;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string part = list.substr(from, comma - from);
        if (!part.empty() && name.find(part) != std::string::npos) return true;
        from = comma + 1;
    }
    return false;
}

// MQ_STEP_DROPS=1: per clean-up step of the mix recipe, the true notes it lost and gained and
// the false ones it removed and added, over the set (a step that drops more true notes than
// false ones is a fault in it).
struct StepTally {
    std::string step;
    std::size_t lost = 0, gained = 0, false_removed = 0, false_added = 0, matched = 0, estimated = 0;
    std::size_t retriggers = 0, octaves = 0;  // false notes of those two classes the step leaves
};

// MQ_STEP_DROPS=2 also lists each true note a step lost: the note, the estimate that matched it
// before the step (with the decoder's amplitude of its note) and the estimates near it after.
void print_step_loss(const std::string& song_name, const std::string& step, const rendered_song::Note& r,
                     const Estimate& was, const std::vector<Estimate>& now, const std::vector<bp::NoteEvent>& decoded) {
    float amplitude = -1.0f;
    double best = 0.0;
    for (const bp::NoteEvent& e : decoded) {
        const double overlap = std::min(e.end_ms / 1000.0, was.end) - std::max(e.start_ms / 1000.0, was.start);
        if (e.pitch == was.pitch && overlap > best) best = overlap, amplitude = e.amplitude;
    }
    std::printf("  lost %-9s %-16s %7.3f-%7.3f pitch %2d | was %7.3f-%7.3f amp %.2f | now", step.c_str(), song_name.c_str(),
                r.start, r.end, r.pitch, was.start, was.end, amplitude);
    for (const Estimate& e : now)
        if (e.start < r.end && e.end > r.start - 0.1) std::printf(" [%.3f-%.3f %d]", e.start, e.end, e.pitch);
    std::printf("\n");
}

// MQ_STEP_DROPS=3 also lists each re-attack and octave error of the result with the step that
// made it (the first step from which a note of its pitch starting within 12 ms of it stays on),
// the true note it lies in and the estimate of the held pitch before it.
void print_false_origins(const rendered_song::RenderedSong& song, const std::string& song_name,
                         const std::vector<std::pair<std::string, std::vector<Estimate>>>& steps) {
    const std::vector<Estimate>& last = steps.back().second;
    const std::vector<std::ptrdiff_t> owner = match(song.bass, last);
    auto has = [](const std::vector<Estimate>& est, const Estimate& e) {
        return std::ranges::any_of(est, [&](const Estimate& x) { return x.pitch == e.pitch && std::fabs(x.start - e.start) < 0.012; });
    };
    for (std::size_t e = 0; e < last.size(); ++e) {
        if (owner[e] >= 0) continue;
        const FalsePositive k = classify(last[e], song.bass);
        if (k != Retrigger && k != Octave) continue;
        std::size_t from = steps.size() - 1;
        while (from > 0 && has(steps[from - 1].second, last[e])) --from;
        const rendered_song::Note* in = nullptr;
        for (const auto& r : song.bass)
            if (r.start - tolerance <= last[e].start && last[e].start < r.end) in = &r;
        const Estimate* held = nullptr;
        for (const Estimate& x : last)
            if (x.start < last[e].start && (held == nullptr || x.start > held->start)) held = &x;
        std::printf("  origin %-8s %-9s %-16s %7.3f-%7.3f pitch %2d | true %7.3f-%7.3f pitch %2d | before %7.3f-%7.3f pitch %2d\n",
                    fp_names[k], steps[from].first.c_str(), song_name.c_str(), last[e].start, last[e].end, last[e].pitch,
                    in ? in->start : 0.0, in ? in->end : 0.0, in ? in->pitch : 0, held ? held->start : 0.0,
                    held ? held->end : 0.0, held ? held->pitch : 0);
    }
}

void add_step_tallies(std::vector<StepTally>& tallies, const rendered_song::RenderedSong& song, const std::string& song_name,
                      const std::vector<std::pair<std::string, std::vector<Estimate>>>& steps,
                      const std::vector<bp::NoteEvent>& decoded) {
    const char* level = std::getenv("MQ_STEP_DROPS");
    const bool list = level != nullptr && std::string(level) == "2";
    std::vector<char> before;
    std::vector<std::ptrdiff_t> owner_before;
    std::size_t false_before = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const std::vector<std::ptrdiff_t> owner = match(song.bass, steps[s].second);
        std::vector<char> found(song.bass.size(), 0);
        std::size_t matched = 0;
        for (std::ptrdiff_t o : owner)
            if (o >= 0) found[static_cast<std::size_t>(o)] = 1, ++matched;
        const std::size_t false_now = steps[s].second.size() - matched;
        if (tallies.size() <= s) tallies.push_back({steps[s].first});
        StepTally& t = tallies[s];
        t.matched += matched;
        t.estimated += steps[s].second.size();
        for (std::size_t e = 0; e < owner.size(); ++e) {
            if (owner[e] >= 0) continue;
            const FalsePositive k = classify(steps[s].second[e], song.bass);
            t.retriggers += k == Retrigger;
            t.octaves += k == Octave;
        }
        if (s > 0) {
            for (std::size_t r = 0; r < found.size(); ++r) {
                t.lost += before[r] && !found[r];
                t.gained += !before[r] && found[r];
                if (!list || !before[r] || found[r]) continue;
                for (std::size_t e = 0; e < owner_before.size(); ++e)
                    if (owner_before[e] == static_cast<std::ptrdiff_t>(r))
                        print_step_loss(song_name, steps[s].first, song.bass[r], steps[s - 1].second[e], steps[s].second,
                                        decoded);
            }
            if (false_now < false_before) t.false_removed += false_before - false_now;
            else t.false_added += false_now - false_before;
        }
        before = std::move(found);
        owner_before = owner;
        false_before = false_now;
    }
    if (level != nullptr && std::string(level) == "3" && !steps.empty()) print_false_origins(song, song_name, steps);
}

void print_step_tallies(const std::vector<StepTally>& tallies) {
    std::printf("\n%-12s %6s %6s %6s %6s %6s %6s %6s %6s\n", "step", "true-", "true+", "false-", "false+", "match", "est",
                "retrig", "octave");
    for (const StepTally& t : tallies)
        std::printf("%-12s %6zu %6zu %6zu %6zu %6zu %6zu %6zu %6zu\n", t.step.c_str(), t.lost, t.gained, t.false_removed,
                    t.false_added, t.matched, t.estimated, t.retriggers, t.octaves);
}

void BM_MixNoteAccuracy(benchmark::State& state) {
    mq_bench::point_at_models();
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    if (!paths) return state.SkipWithError(paths.error().c_str());
    auto session = pitch_core::transcription::load_basic_pitch_session(paths->basic_pitch_model);
    if (!session) return state.SkipWithError("Basic Pitch model did not load");
    const bool dump = std::getenv("MQ_ACCURACY_DUMP") != nullptr;
    const char* cache = std::getenv("MQ_ACTIVATION_CACHE");
    // 1: the bass alone read as a separated stem; 2: the bass alone read as the job reads any
    // song the user opens (the mix's rules), the way a clean stem exported elsewhere is read.
    const bool bass_only = state.range(1) != 0;
    const bool stem_rules = state.range(1) == 1;
    const auto [lowest, highest] = transcribe::transcription_pitch_range("standard", false);
    const transcribe::NoteStageModels models{paths->basic_pitch_model, paths->crepe_model, nullptr};
    onnx_core::testing::TempDir dir;
    constexpr int stages = 3;
    const char* stage_names[stages] = {"decoded (mix recipe decoder, before clean-up)", "note stage result",
                                       "session notes (after fingering)"};
    std::vector<std::vector<std::pair<std::string, Tally>>> rows(stages);
    std::vector<int> programs;  // the bass sound of each row
    const bool step_drops = std::getenv("MQ_STEP_DROPS") != nullptr;
    std::vector<StepTally> step_tallies;
    for (auto _ : state) {
        for (const mq_bench::MixSong& spec : song_set(state.range(0))) {
            if (!wanted(spec.song.name)) continue;
            const auto token = sync_core::new_cancel_token();
            std::optional<bp::BasicPitchActivations> activations;
            std::filesystem::path cached;
            std::optional<rendered_song::RenderedSong> song;
            if (cache != nullptr) {
                rendered_song::RenderedSong truth;
                const std::string midi = mq_bench::mix_song_midi(spec, truth, bass_only);
                cached = std::filesystem::path(cache) /
                         (spec.song.name + (bass_only ? "-bass-" : "-") +
                          std::to_string(std::hash<std::string>{}(midi + spec.sound_font)));
                activations = cached_activations(cached);
                song = cached_render(cached, std::move(truth));
            }
            if (!song) {
                song = mq_bench::render_mix_song(spec, dir.path(), bass_only);
                if (!song) return state.SkipWithError("fluidsynth failed");
                if (cache != nullptr)
                    keep_render(dir.path() / (spec.song.name + (bass_only ? "-bass.wav" : ".wav")), cached);
            }
            if (!activations) {
                auto run = bp::run_basic_pitch(*session, song->audio, token, {});
                if (!run) return state.SkipWithError("Basic Pitch failed");
                activations = std::move(*run);
                if (cache != nullptr) cache_activations(cached, *activations);
            }
            if (std::getenv("MQ_ONSET_SHAPE") != nullptr) print_onset_shape(spec.song.name, *song, *activations);
            auto decoded = bp::decode_basic_pitch_notes(*activations, transcribe::note_decoder_config(false, lowest, highest));
            if (!decoded) return state.SkipWithError("decoding failed");
            // The bass alone is read as the job reads a stem with the mix recipe.
            std::vector<std::pair<std::string, std::vector<Estimate>>> steps;
            const transcribe::NoteStepWatch watch = [&steps](std::string_view step, const std::vector<TimedNote>& n) {
                steps.emplace_back(std::string(step), estimates_of(n));
            };
            auto notes = cache != nullptr ? transcribe::notes_from_mix_activations(*activations, song->audio, lowest,
                                                                                    highest, token, stem_rules,
                                                                                    step_drops ? &watch : nullptr)
                                          : transcribe::transcribe_bass_notes(song->audio, false, models, lowest, highest,
                                                                              token, nullptr, transcribe::Language{},
                                                                              stem_rules);
            if (!notes) return state.SkipWithError(notes.error().c_str());
            const auto placed = transcribe::postprocess::build_session_notes(
                *notes, murrel_quindle_engine::domain::note::BassTuning::Standard);
            const std::vector<Estimate> per_stage[stages] = {estimates_of(*decoded), estimates_of(*notes),
                                                             estimates_of(placed)};
            if (step_drops) {
                steps.insert(steps.begin(), {"decoded", per_stage[0]});
                steps.emplace_back("final", per_stage[1]);
                add_step_tallies(step_tallies, *song, spec.song.name, steps, *decoded);
            }
            if (std::getenv("MQ_MISS_ACTIVATION") != nullptr) print_miss_activations(spec.song.name, *song, estimates_of(*notes), *activations);
            // MQ_TRUTH=1: the song's true bass notes, to read beside a step's own diagnostics.
            if (std::getenv("MQ_TRUTH") != nullptr)
                for (const auto& n : song->bass) std::printf("  truth %s %.3f-%.3f pitch %d\n", spec.song.name.c_str(), n.start, n.end, n.pitch);
            if (std::getenv("MQ_SWALLOWED") != nullptr) print_swallowed(spec.song.name, *song, estimates_of(*notes), *activations);
            if (const char* f = std::getenv("MQ_SHADOW_COST"); f != nullptr)
                print_shadow_cost(spec.song.name, *song, estimates_of(*notes), *activations, std::strtoul(f, nullptr, 10));
            if (std::getenv("MQ_REPEAT_PHASE") != nullptr) print_repeat_phase(spec.song.name, *song, *notes, *activations);
            programs.push_back(spec.bass_program);
            for (int s = 0; s < stages; ++s)
                rows[s].emplace_back(spec.song.name, score(*song, spec.song, per_stage[s],
                                                           s == 0 ? "dec" : s == 1 ? "out" : "tab", dump && s != 2));
        }
    }
    std::printf("FP classes: semitone off an onset; octave / fifth / 5th-7th harmonic of a sounding note; dup on a\n"
                "matched onset; right pitch 50-150 ms off; retrig inside a held note; other pitch; no bass sounding.\n"
                "offbt: FPs on an off-beat hi-hat. FN classes: right pitch 50-150 ms off; merged into an earlier\n"
                "note; octave / semitone / other pitch only; none. repeat: misses repeating the previous pitch.\n"
                "lag: median onset error of the matched notes. retr%% / oct%%: re-attacks inside a held note and\n"
                "octave errors as shares of the notes found; the octave errors by kind: on a true onset instead of\n"
                "the true note or beside it (found too), later inside a sounding note, below it.\n");
    for (int s = 0; s < stages; ++s) {
        print_header(stage_names[s]);
        Tally all;
        for (const auto& [name, t] : rows[s]) {
            print_row(name.c_str(), t);
            all.add(t);
        }
        print_row("all", all);
        // Pooled per bass sound, where the set has more than one.
        std::vector<int> sounds(programs.begin(), programs.begin() + static_cast<std::ptrdiff_t>(rows[s].size()));
        std::ranges::sort(sounds);
        sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
        for (std::size_t k = 0; sounds.size() > 1 && k < sounds.size(); ++k) {
            Tally sound;
            for (std::size_t r = 0; r < rows[s].size(); ++r)
                if (programs[r] == sounds[k]) sound.add(rows[s][r].second);
            print_row(("program " + std::to_string(sounds[k])).c_str(), sound);
        }
        double f_sum = 0.0;
        for (const auto& row : rows[s]) f_sum += row.second.f();
        const double mean = rows[s].empty() ? 0.0 : f_sum / static_cast<double>(rows[s].size());
        std::printf("%-17s %17.3f\n", "mean F", mean);
        if (s == 1) state.counters["mean_F"] = mean;
    }
    if (step_drops) print_step_tallies(step_tallies);
}
// Arguments: song set (0 shared, 1 development, 2 held out, 3 every bass sound, 4 every bass
// sound under three sound fonts, 5 to 10 the same held out again, 11 to 21 every GM bass sound
// under four, 22 the slapped sounds' development set, 23 every bass sound under four fonts in
// slapped and ghosted lines, held out, 24 low lines E1-A1 under organs and pads, 25 and 26 the
// same held out, 27 and 29 held roots and repeated eighths under busy kicks and floor toms, held
// out, 28 slapped and ghosted lines with sixteenth ghosts and fast lines, held out from the short
// strikes), 30 the same with fast lines, held out from the bass alone's sixteenth repeats and weakly
// heard low strings, 31 held roots and repeated eighths under busy kicks and floor toms, held out
// from the drums between a held note's harmonics, 32 fast lines at 150-180 BPM with the FM font
// and the synth basses weighted, held out, 33 every GM bass sound 32-39 in repeats played short,
// ghosts, sixteenths and held roots under busy drums, held out from the split of repeats played
// short in the mix, 34 held roots and repeated eighths under busy kicks and floor toms, every GM
// bass sound 32-39, held out from the joining of repeats where the held string rang on, 36 every
// GM bass sound in every line on the bass alone, held out from its settled attacks, 60 every GM
// bass sound in repeats, ghosts and slapped lines on the bass alone, held out from the split of
// repeats whose phase breaks, 61 the same kind of lines with new seeds, held out from the short
// repeats kept apart where the string starts a new phase, 62 the same kinds with fretless slides and synth
// arpeggios, held out from the roots taken back under a popped octave, 70 held roots and repeated eighths under busy kicks and floor toms,
// every GM bass sound 32-39, held out from the joining of repeats whose upper harmonics never let
// go, 71 held roots and eighths under busy drums with keys or a pad in the bass's octave, every GM
// bass sound 32-39, held out from the joining of long-rung repeats and from keeping a clearly heard
// note without its low string's third harmonic, 72 held roots under busy kicks, lines an octave up,
// slapped, arpeggiated, ghosted and walking lines, every GM bass sound 32-39 under four fonts and the
// acoustic, slapped and first synth sounds again, held out from the joining of a note moved down onto a
// root the network lost, 80 every GM bass sound under four fonts in ghosted, slapped, sixteenth and fast lines under
// busy drums with keys or a pad in the bass's octave, held out from the quiet strikes after a
// release, 81 the same kinds of line with other keys, pads, tempi and seeds, held out from the look
// at the mix's misses by clean-up step, 82 the same kinds of line with held roots, other keys,
// tempi and seeds, held out from the start of notes heard before their attack, then 0 the mix, 1 the bass alone as a stem or 2 the bass
// alone as an opened song.
BENCHMARK(BM_MixNoteAccuracy)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                    28, 29, 30, 31, 32, 33, 34, 36, 60, 61, 62, 70, 71, 72, 80, 81, 82},
                   {0, 1, 2}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
