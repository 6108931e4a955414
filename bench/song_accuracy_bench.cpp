// The whole analysis as a user gets it after "Open Audio": each song goes through the
// transcription job (the full-mix recipe, no separation model, the harmony analysis on its own
// thread), and its notes, tempo, key and chords are scored against the song's MIDI; the beats
// are the tempo analysis's own, run on the same mono downmix the harmony job reads.
// Ten songs written for this figure alone and never tuned on, rendered with fluidsynth and the
// General MIDI sound font. One row per song and a mean row:
// - notes: precision / recall / F, same pitch and onset within 50 ms, one to one;
// - tempo: found against true, right within 4 %; beat F within 70 ms;
// - key: 1 the key, 0.5 a fifth above, 0.3 relative, 0.2 parallel;
// - chords: majmin weighted chord symbol recall, the fraction of the song's chord time whose
//   root and tones up to the fifth match the true triad (sevenths, ninths and add9 reduce to
//   their triad; sus chords and a bass off the triad miss);
// - the job's wall time, and the processor time of all its threads, over the song's length.
// MQ_SONG_DUMP=1 also lists per song the wrong notes with their class (false: right pitch
// 50-150 ms off, octave or fifth of a sounding note, a re-attack inside one, another pitch, no
// bass sounding; missed: right pitch 50-150 ms off, merged into an earlier note, octave or other
// pitch only, nothing), the beats, the chords and the chord confusions.
// MQ_SONG_ONLY=name,name runs only those songs; MQ_SONG_NOTES=dir keeps each song's bass notes
// there and, on the next run, settles the harmony analysis with them as the job does instead of
// transcribing the song again (the chord and key columns; the time columns then say nothing).

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "support/beat_scoring.hpp"
#include "support/chord_final_songs.hpp"
#include "support/chord_fresh_songs.hpp"
#include "support/closing_songs.hpp"
#include "support/digest.hpp"
#include "support/final_songs.hpp"
#include "support/key_fresh_songs.hpp"
#include "support/last_songs.hpp"
#include "support/late_songs.hpp"
#include "support/minor_chord_songs.hpp"
#include "support/later_songs.hpp"
#include "support/loop_key_songs.hpp"
#include "support/unseen_songs.hpp"
#include "support/kept_notes.hpp"
#include "support/rendered_songs.hpp"
#include "support/session_grid_score.hpp"
#include "test-support/rendering/key_songs.hpp"

namespace {

namespace transcribe = murrel_quindle_engine::service::transcribe;
namespace decode = murrel_quindle_engine::infra::decode;
using mq_bench::Keys;
using mq_bench::Line;
using mq_bench::MixSong;

// Five major and five minor songs (two with a major dominant), 30-45 s each, in keys, tempos
// and sounds no other song set uses: finger, pick, fretless, both slap and both synth basses,
// piano, electric piano, organ, strings and two guitars over the kit.
MixSong fresh(std::string name, float bpm, int tonic, bool minor, std::vector<rendered_song::Chord> progression,
              int bars, float lead_in, Line line, int bass, int keys_program, Keys keys, int keys_root, bool sixteenths,
              std::uint32_t seed) {
    return {{std::move(name), bpm, tonic, minor, std::move(progression), bars, lead_in}, line, bass, keys_program,
            keys, keys_root, sixteenths, seed};
}

const std::vector<MixSong>& evaluation_songs() {
    using L = Line;
    using K = Keys;
    static const std::vector<MixSong> songs = {
        // Major.
        fresh("b-major-118", 118.0f, 11, false, {{11, false}, {4, false}, {8, true}, {6, false}}, 18, 2.0f * 60.0f / 118.0f,
              L::RootFifth, 36, 0, K::HalfBarStrikes, 60, false, 211),
        fresh("fs-major-152", 152.0f, 6, false, {{6, false}, {3, true}, {11, false}, {1, false}}, 24, 0.0f, L::Walking, 33,
              4, K::HeldBar, 60, false, 212),
        fresh("db-major-76", 76.0f, 1, false, {{1, false}, {6, false}, {10, true}, {8, false}}, 12, 0.0f, L::LongRoots, 35,
              48, K::HeldBar, 48, false, 213),
        fresh("a-major-158", 158.0f, 9, false, {{9, false}, {6, true}, {2, false}, {4, false}}, 26, 0.0f, L::RootEighths, 39,
              27, K::OffbeatStabs, 60, true, 214),
        fresh("c-major-134", 134.0f, 0, false, {{0, false}, {9, true}, {5, false}, {7, false}}, 20, 0.0f, L::Syncopated, 37,
              25, K::HalfBarStrikes, 48, true, 215),
        // Minor; G# and F minor with a major V.
        fresh("gs-minor-98", 98.0f, 8, true, {{8, true}, {1, true}, {3, false}, {8, true}}, 16, 0.0f, L::Walking, 37, 0,
              K::HalfBarStrikes, 60, false, 216),
        fresh("f-minor-142", 142.0f, 5, true, {{5, true}, {10, true}, {0, false}, {5, true}}, 22, 0.0f, L::Syncopated, 33,
              16, K::HeldBar, 60, true, 217),
        fresh("eb-minor-84", 84.0f, 3, true, {{3, true}, {11, false}, {6, false}, {10, true}}, 14, 0.0f, L::RootEighths, 38,
              4, K::OffbeatStabs, 60, false, 218),
        fresh("cs-minor-165", 165.0f, 1, true, {{1, true}, {9, false}, {4, false}, {11, false}}, 28, 0.0f, L::RootFifth,
              34, 24, K::HalfBarStrikes, 60, true, 219),
        fresh("e-minor-71", 71.0f, 4, true, {{4, true}, {0, false}, {7, false}, {2, false}}, 12, 0.0f, L::LongRoots, 36,
              48, K::HeldBar, 60, false, 220),
    };
    return songs;
}

bool dumping() { return std::getenv("MQ_SONG_DUMP") != nullptr; }

bool wanted(const std::string& name) {
    const char* only = std::getenv("MQ_SONG_ONLY");
    if (!only) return true;
    std::stringstream list(only);
    for (std::string item; std::getline(list, item, ',');)
        if (item == name) return true;
    return false;
}

// The notes an earlier run kept for this song's MIDI and font, if MQ_SONG_NOTES asks for them.
std::optional<std::filesystem::path> kept_notes_file(const MixSong& spec) {
    const char* kept = std::getenv("MQ_SONG_NOTES");
    if (!kept || !*kept) return std::nullopt;
    rendered_song::RenderedSong scratch;
    mq_bench::Digest digest;
    digest.text(mq_bench::mix_song_midi(spec, scratch));
    digest.text(spec.sound_font);
    return std::filesystem::path(kept) / (spec.song.name + "-" + digest.hex() + ".notes");
}

// The job's result from the harmony analysis settled with kept notes, as the job settles it.
std::optional<transcribe::TranscriptionResult> settled_with_kept_notes(
    const pcm_core::AudioBuffer& audio, const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    harmony::HarmonyEvidence evidence;
    auto analysis = harmony::run_harmony_analysis(audio, nullptr, &evidence);
    if (!analysis) return std::nullopt;
    harmony::settle_with_bass_notes(*analysis, evidence, notes);
    transcribe::TranscriptionResult r;
    r.chords = std::move(analysis->chords);
    r.key = std::move(analysis->key);
    r.tempo_valid = analysis->tempo_valid;
    r.bpm = analysis->bpm;
    r.grid_origin_ms = analysis->grid_origin_ms;
    r.notes = notes;
    return r;
}

const char* const pitch_names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// "C" ... "B" with any number of sharps or flats; -1 when it names no pitch.
int pitch_class_of(const std::string& name) {
    static const int naturals[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return -1;
    int pc = naturals[name[0] - 'A'];
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] == '#') ++pc;
        else if (name[i] == 'b') --pc;
        else return -1;
    }
    return (pc % 12 + 12) % 12;
}

struct NoteScore {
    std::size_t reference = 0, estimated = 0, matched = 0;
    std::size_t octave = 0;      // wrong notes an octave or two off a sounding true note
    std::size_t onset_off = 0;   // wrong notes of the right pitch 50-150 ms off a true onset
    double lag_ms = 0.0;         // median onset error of the matched notes
    double precision() const { return estimated ? double(matched) / double(estimated) : 0.0; }
    double recall() const { return reference ? double(matched) / double(reference) : 0.0; }
    double f() const {
        const double p = precision(), r = recall();
        return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
    }
};

NoteScore score_notes(const rendered_song::RenderedSong& song, const std::vector<murrel_quindle_engine::domain::note::BassNote>& notes,
                      const std::string& name) {
    const std::vector<bass_lines::Note> reference = rendered_song::reference_notes(song);
    const std::vector<pitch_core::transcription::basic_pitch::NoteEvent> estimated = rendered_song::estimated_notes(notes);
    const std::vector<std::ptrdiff_t> owner = bass_lines::note_pairing(reference, estimated);
    NoteScore s;
    s.reference = reference.size();
    s.estimated = estimated.size();
    std::vector<double> lags;
    std::vector<char> found(reference.size(), 0);
    std::map<std::string, std::size_t> classes;
    for (std::size_t e = 0; e < estimated.size(); ++e) {
        const double start = static_cast<double>(estimated[e].start_ms) / 1000.0;
        const int pitch = estimated[e].pitch;
        if (owner[e] >= 0) {
            ++s.matched;
            found[static_cast<std::size_t>(owner[e])] = 1;
            lags.push_back(1000.0 * (start - reference[static_cast<std::size_t>(owner[e])].start));
            continue;
        }
        // The first class that applies.
        auto sounding = [&](const bass_lines::Note& r) { return r.start - 0.05 <= start && start < r.end; };
        auto any = [&](auto&& test) { return std::any_of(reference.begin(), reference.end(), test); };
        const char* kind = "nobass";
        if (any([&](const bass_lines::Note& r) { return r.pitch == pitch && std::fabs(r.start - start) <= 0.15; })) {
            kind = "onset";
            ++s.onset_off;
        } else if (any([&](const bass_lines::Note& r) {
                       const int d = std::abs(pitch - r.pitch);
                       return sounding(r) && (d == 12 || d == 24);
                   })) {
            kind = "octave";
            ++s.octave;
        } else if (any([&](const bass_lines::Note& r) { return sounding(r) && r.pitch == pitch; })) {
            kind = "retrig";
        } else if (any([&](const bass_lines::Note& r) {
                       const int d = pitch - r.pitch;
                       return sounding(r) && (d == 7 || d == 19 || d == -5 || d == -17);
                   })) {
            kind = "fifth";
        } else if (any(sounding)) {
            kind = "other";
        }
        ++classes[std::string("FP ") + kind];
        if (dumping()) std::printf("  %s note FP %-6s %7.3f pitch %d\n", name.c_str(), kind, start, pitch);
    }
    for (std::size_t r = 0; r < reference.size(); ++r) {
        if (found[r]) continue;
        const bass_lines::Note& n = reference[r];
        auto any = [&](auto&& test) {
            return std::any_of(estimated.begin(), estimated.end(), [&](const auto& e) {
                return test(static_cast<double>(e.start_ms) / 1000.0, static_cast<double>(e.end_ms) / 1000.0, int(e.pitch));
            });
        };
        const char* kind = "none";
        if (any([&](double b, double, int p) { return p == n.pitch && std::fabs(b - n.start) <= 0.15; }))
            kind = "onset";
        else if (any([&](double b, double e, int p) { return p == n.pitch && b < n.start && e > n.start; }))
            kind = "merged";
        else if (any([&](double b, double, int p) { return std::fabs(b - n.start) <= 0.05 && std::abs(p - n.pitch) % 12 == 0; }))
            kind = "octave";
        else if (any([&](double b, double, int) { return std::fabs(b - n.start) <= 0.05; }))
            kind = "pitch";
        ++classes[std::string("FN ") + kind];
        if (dumping()) std::printf("  %s note FN %-6s %7.3f pitch %d\n", name.c_str(), kind, n.start, n.pitch);
    }
    if (dumping()) {
        std::printf("  %s note classes:", name.c_str());
        for (const auto& [k, v] : classes) std::printf(" %s %zu;", k.c_str(), v);
        std::printf("\n");
    }
    if (!lags.empty()) {
        std::sort(lags.begin(), lags.end());
        s.lag_ms = lags[lags.size() / 2];
    }
    return s;
}

// The estimate's tones below the sixth, as majmin scoring compares them, against the triad.
bool majmin_match(const rendered_song::Chord& truth, const murrel_quindle_engine::domain::harmony::ChordRegion& region) {
    if (!region.chord) return false;
    if (region.chord->root != (truth.root % 12 + 12) % 12) return false;
    std::vector<int> low{0};
    for (std::uint8_t t : region.chord->tones)
        if (t > 0 && t < 8) low.push_back(t);
    // A named bass counts as one of the chord's tones.
    if (region.chord->bass != harmony_core::note::pitch::no_bass) {
        const int above = ((region.chord->bass - region.chord->root) % 12 + 12) % 12;
        if (above < 8) low.push_back(above);
    }
    std::sort(low.begin(), low.end());
    low.erase(std::unique(low.begin(), low.end()), low.end());
    return low == std::vector<int>{0, truth.minor ? 3 : 4, 7};
}

std::string chord_name(const rendered_song::Chord& c) {
    return std::string(pitch_names[(c.root % 12 + 12) % 12]) + (c.minor ? "m" : "");
}

double score_chords(const rendered_song::RenderedSong& song,
                    const std::vector<murrel_quindle_engine::domain::harmony::ChordRegion>& regions, const std::string& name) {
    constexpr double step = 0.01;  // seconds
    double total = 0.0, right = 0.0;
    std::map<std::string, double> confusions;
    for (const auto& span : song.chords) {
        for (double t = span.start + step / 2; t < span.end; t += step) {
            total += step;
            const auto ms = static_cast<std::uint64_t>(t * 1000.0);
            const murrel_quindle_engine::domain::harmony::ChordRegion* at = nullptr;
            for (const auto& r : regions)
                if (r.start_ms <= ms && ms < r.end_ms) at = &r;
            if (at && majmin_match(span.chord, *at)) {
                right += step;
            } else {
                confusions[chord_name(span.chord) + " as " + (at ? std::string(at->name()) : std::string("none"))] += step;
            }
        }
    }
    if (dumping()) {
        std::vector<std::pair<double, std::string>> worst;
        for (const auto& [k, v] : confusions) worst.emplace_back(v, k);
        std::sort(worst.rbegin(), worst.rend());
        std::printf("  %s chords:", name.c_str());
        for (const auto& r : regions)
            std::printf(" %s@%.1f-%.1f", std::string(r.name()).c_str(), static_cast<double>(r.start_ms) / 1000.0,
                        static_cast<double>(r.end_ms) / 1000.0);
        std::printf("\n  %s true chords:", name.c_str());
        for (const auto& span : song.chords)
            std::printf(" %s@%.1f-%.1f", chord_name(span.chord).c_str(), span.start, span.end);
        std::printf("\n  %s chord confusions:", name.c_str());
        for (std::size_t i = 0; i < std::min<std::size_t>(6, worst.size()); ++i)
            std::printf(" %s %.1fs;", worst[i].second.c_str(), worst[i].first);
        std::printf("\n");
    }
    return total > 0.0 ? right / total : 0.0;
}

struct Row {
    std::string name;
    NoteScore notes;
    float true_bpm = 0.0f, bpm = 0.0f;
    bool tempo_right = false;
    double beat_f = 0.0;
    double grid_f = 0.0;   // the session's bar grid as the timeline draws it
    bool bar_one = false;  // its bar 1 on a true downbeat
    std::string true_key, key;
    double key_score = 0.0;
    double chord_recall = 0.0;
    double time_ratio = 0.0;
    double cpu_ratio = 0.0;  // every thread's processor time over the song's length
};

// Of every thread of the process; the wall time alone says little on a loaded machine.
double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string key_text(int tonic, bool minor) { return std::string(pitch_names[(tonic % 12 + 12) % 12]) + (minor ? "m" : ""); }

void print_row(const Row& r) {
    std::printf("%-20s %5.3f %5.3f %5.3f %4zu %4zu %3zu %3zu %6.1f | %6.1f %6.1f %-4s %5.3f %5.3f %-4s | %-4s %-5s %4.2f | %5.3f | "
                "%5.3f %5.3f\n",
                r.name.c_str(), r.notes.precision(), r.notes.recall(), r.notes.f(), r.notes.reference,
                r.notes.estimated, r.notes.octave, r.notes.onset_off, r.notes.lag_ms, static_cast<double>(r.true_bpm),
                static_cast<double>(r.bpm), r.tempo_right ? "yes" : "no", r.beat_f, r.grid_f, r.bar_one ? "yes" : "no",
                r.true_key.c_str(), r.key.c_str(), r.key_score, r.chord_recall, r.time_ratio, r.cpu_ratio);
}

void BM_SongAccuracy(benchmark::State& state) {
    mq_bench::point_at_models();
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    if (!paths) return state.SkipWithError(paths.error().c_str());
    const auto dir = std::filesystem::temp_directory_path() / ("song-accuracy-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<Row> rows;
    for (auto _ : state) {
        rows.clear();
        const std::vector<MixSong>& set = state.range(0) == 0   ? evaluation_songs()
                                          : state.range(0) == 1 ? mq_bench::closing_songs()
                                          : state.range(0) == 2 ? mq_bench::final_songs()
                                          : state.range(0) == 3 ? mq_bench::last_songs()
                                          : state.range(0) == 4 ? mq_bench::key_fresh_songs()
                                          : state.range(0) == 5 ? mq_bench::second_key_fresh_songs()
                                          : state.range(0) == 8 ? mq_bench::third_key_fresh_songs()
                                          : state.range(0) == 7 ? mq_bench::unseen_songs()
                                          : state.range(0) == 9 ? mq_bench::later_songs()
                                          : state.range(0) == 10 ? mq_bench::chord_fresh_songs()
                                          : state.range(0) == 11 ? mq_bench::chord_final_songs()
                                          : state.range(0) == 12 ? mq_bench::loop_key_songs()
                                          : state.range(0) == 13 ? mq_bench::minor_chord_songs()
                                                                : mq_bench::late_songs();
        for (const MixSong& spec : set) {
            if (!wanted(spec.song.name)) continue;
            auto song = mq_bench::render_mix_song(spec, dir);
            if (!song) return state.SkipWithError("fluidsynth failed");
            const double seconds = static_cast<double>(song->audio.frame_count()) / song->audio.sample_rate;
            // The import has built the overview by the time the user asks for the transcription.
            auto buckets = decode::build_waveform_overview(song->audio, decode::waveform_bucket_count(song->audio));
            if (!buckets) return state.SkipWithError(buckets.error().c_str());
            decode::WaveformOverview overview{*buckets, decode::build_waveform_levels(*buckets)};

            transcribe::TranscribeOptions options;  // standard tuning, separate when a model is there (none is)
            const pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(std::move(song->audio));
            const double cpu_started = process_cpu_seconds();
            const auto started = std::chrono::steady_clock::now();
            const auto kept_file = kept_notes_file(spec);
            const auto kept = kept_file ? mq_bench::read_kept_notes(*kept_file) : std::nullopt;
            transcribe::TranscriptionOutcome outcome =
                kept ? transcribe::TranscriptionOutcome{transcribe::TranscriptionFailed{"harmony analysis failed"}}
                     : transcribe::run_transcription_pipeline(spec.song.name + ".wav", &lent, &overview, options, *paths,
                                                              sync_core::new_cancel_token(), {});
            if (kept)
                if (auto settled = settled_with_kept_notes(lent.audio(), *kept)) outcome = std::move(*settled);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double cpu = process_cpu_seconds() - cpu_started;
            auto* result = std::get_if<transcribe::TranscriptionResult>(&outcome);
            if (!result) {
                const auto* f = std::get_if<transcribe::TranscriptionFailed>(&outcome);
                return state.SkipWithError(f ? f->text.c_str() : "transcription cancelled");
            }
            if (kept_file && !kept) mq_bench::keep_notes(*kept_file, result->notes);

            Row row;
            row.name = spec.song.name;
            row.time_ratio = wall / seconds;
            row.cpu_ratio = cpu / seconds;
            row.notes = score_notes(*song, result->notes, row.name);
            row.true_bpm = spec.song.bpm;
            row.bpm = result->tempo_valid ? result->bpm : 0.0f;
            row.tempo_right = std::fabs(row.bpm - row.true_bpm) <= 0.04f * row.true_bpm;

            std::vector<double> truth;
            for (int b = 0; b < spec.song.bars * 4; ++b) truth.push_back(spec.song.lead_in + b * 60.0 / spec.song.bpm);
            std::vector<double> beats;
            if (auto tempo = bpm_core::analyze_tempo(pcm_core::downmix_to_mono(lent.audio()), {70.0f, 180.0f}))
                for (const auto& b : tempo->beats) beats.push_back(b.time);
            const bpm_test::BeatScore beat = bpm_test::score_beats(truth, beats);
            row.beat_f = beat.f_measure;
            std::vector<double> downbeats;
            for (std::size_t b = 0; b < truth.size(); b += 4) downbeats.push_back(truth[b]);
            const auto grid = mq_bench::score_session_grid(truth, downbeats, row.bpm, result->grid_origin_ms);
            row.grid_f = grid.f;
            row.bar_one = grid.on_downbeat;
            if (dumping()) {
                std::printf("  %s beats: %zu found, %zu matched, %zu extra, %zu missed; first", row.name.c_str(), beats.size(),
                            beat.matched, beat.extra, beat.missed);
                for (std::size_t i = 0; i < std::min<std::size_t>(6, beats.size()); ++i) std::printf(" %.3f", beats[i]);
                std::printf(" (true %.3f, every %.3f s)\n", truth.front(), 60.0 / spec.song.bpm);
            }

            row.true_key = key_text(spec.song.tonic, spec.song.minor);
            row.key = "none";
            if (result->key) {
                const int tonic = pitch_class_of(result->key->tonic);
                const bool minor = result->key->mode == "minor";
                row.key = result->key->mode == "unknown" || tonic < 0 ? result->key->tonic + "?" : key_text(tonic, minor);
                if (tonic >= 0 && result->key->mode != "unknown")
                    row.key_score = test_support::rendering::key_songs::weighted_key_score(spec.song.tonic, spec.song.minor,
                                                                                          tonic, minor);
            }
            row.chord_recall = score_chords(*song, result->chords, row.name);
            rows.push_back(row);
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("\nnotes: same pitch, onset within 50 ms, one to one (oct: wrong notes an octave off a sounding note;\n"
                "onset: wrong notes of the right pitch 50-150 ms off; lag: median onset error of the matched).\n"
                "tempo right within 4 %%; beat F within 70 ms; key weighted 1 / 0.5 fifth / 0.3 relative / 0.2 parallel;\n"
                "chords: majmin weighted chord symbol recall; time: the job's wall time over the song's length;\n"
                "cpu: the processor time of all its threads over the song's length.\n\n");
    std::printf("%-20s %5s %5s %5s %4s %4s %3s %3s %6s | %6s %6s %-4s %5s %5s %-4s | %-4s %-5s %4s | %5s | %5s %5s\n", "song",
                "P", "R", "F", "ref", "est", "oct", "ons", "lag ms", "bpm", "found", "ok", "beatF", "gridF", "bar1", "key",
                "found", "score", "chord", "time", "cpu");
    double p = 0, r = 0, f = 0, beat_f = 0, key = 0, chord = 0, time = 0, cpu = 0;
    int tempo_right = 0, grid_right = 0, bar_one = 0;
    for (const Row& row : rows) {
        print_row(row);
        p += row.notes.precision();
        r += row.notes.recall();
        f += row.notes.f();
        beat_f += row.beat_f;
        key += row.key_score;
        chord += row.chord_recall;
        time += row.time_ratio;
        cpu += row.cpu_ratio;
        tempo_right += row.tempo_right;
        grid_right += row.tempo_right && row.grid_f >= 0.95;
        bar_one += row.bar_one;
    }
    const double n = rows.empty() ? 1.0 : static_cast<double>(rows.size());
    const std::string right = std::to_string(tempo_right) + "/" + std::to_string(rows.size());
    std::printf("%-20s %5.3f %5.3f %5.3f %24s | %13s %-4s %5.3f | %10s %4.2f | %5.3f | %5.3f %5.3f\n", "mean", p / n, r / n,
                f / n, "", "", right.c_str(), beat_f / n, "", key / n, chord / n, time / n, cpu / n);
    std::printf("tempo right %d of %zu; grid F >= 0.95 on %d of the %d right; bar 1 on a true downbeat %d of %zu\n",
                tempo_right, rows.size(), grid_right, tempo_right, bar_one, rows.size());
    state.counters["note_F"] = f / n;
    state.counters["tempo_right"] = tempo_right;
    state.counters["beat_F"] = beat_f / n;
    state.counters["key"] = key / n;
    state.counters["chord_majmin"] = chord / n;
    state.counters["time_ratio"] = time / n;
    state.counters["cpu_ratio"] = cpu / n;
}
// Argument: 0 the ten songs above, 1 the closing set, 2 the final set, 3 the last set, 4, 5 and 8
// the held-out key sets, 6 the late set, 7 the unseen set, 9 the later set, 10, 11 and 13 the
// held-out chord sets, 12 the held-out loop key set.
BENCHMARK(BM_SongAccuracy)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Arg(9)->Arg(10)->Arg(11)->Arg(12)->Arg(13)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
