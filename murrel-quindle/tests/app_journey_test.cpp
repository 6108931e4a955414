// The whole job as a user does it, in the real window under Xvfb with software GL: a song
// rendered at test time is opened from the startup dialog and transcribed, played at 0.75x in a
// one-bar loop into the file audio device, saved, reopened, edited with undo and redo, exported,
// and a damaged file and a close during a transcription are met. Each step is checked through
// the accessibility tree the window reports, the files it writes and its screenshots, which
// stay in the test's folder when MQ_JOURNEY_KEEP names a folder to copy them to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "access_overlap.hpp"
#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "program_run.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace {

namespace fs = std::filesystem;
using mq_program_test::clean_environment;
using mq_program_test::TempDir;
namespace rendering = test_support::rendering;
namespace bundle = murrel_quindle_engine::infra::bundle;
namespace session_ns = murrel_quindle_engine::domain::session;

constexpr const char* program = MURREL_QUINDLE_PROGRAM;
constexpr double bpm = 112;
constexpr int bars = 14;
constexpr std::uint32_t tpq = 480;

fs::path binary_dir() { return fs::path(program).parent_path().parent_path(); }

struct KnownNote {
    double start_ms;
    int pitch;
};

// Fourteen bars of A minor, F, C, G: the bass plays root and fifth in quarters, a piano holds
// the chords, drums keep eighth hats with kick and snare.
std::vector<KnownNote> write_song(const fs::path& midi_path) {
    rendering::MidiTrack t;
    t.tempo(0, static_cast<std::uint32_t>(60e6 / bpm));
    t.program(0, 0, 33);
    t.program(0, 1, 0);
    const std::pair<int, std::array<int, 3>> chords[] = {
        {45, {57, 60, 64}}, {41, {53, 57, 60}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}};
    std::vector<KnownNote> bass;
    const std::uint32_t bar = 4 * tpq;
    for (int b = 0; b < bars; ++b) {
        const auto& [root, chord] = chords[b % 4];
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t at = b * bar + i * tpq;
            const int key = i % 2 == 0 ? root : root + 7;
            t.note(at, at + tpq - 40, 0, key, 100);
            bass.push_back({at * 60000.0 / (bpm * tpq), key});
        }
        for (int k : chord) t.note(b * bar, b * bar + bar - 20, 1, k, 70);
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t at = b * bar + i * tpq / 2;
            t.note(at, at + 60, 9, 42, 60);
            if (i % 4 == 0) t.note(at, at + 60, 9, 36, 100);
            if (i % 4 == 2) t.note(at, at + 60, 9, 38, 90);
        }
    }
    std::ofstream(midi_path, std::ios::binary) << t.file();
    return bass;
}

// Onset within 50 ms and the same pitch, each known note matched once.
double note_f_measure(const std::vector<KnownNote>& truth, const std::vector<session_ns::BassNote>& found) {
    std::vector<bool> used(truth.size(), false);
    int hits = 0;
    for (const auto& n : found) {
        for (std::size_t i = 0; i < truth.size(); ++i) {
            if (used[i] || truth[i].pitch != n.pitch || std::abs(truth[i].start_ms - double(n.start_ms)) > 50) continue;
            used[i] = true;
            ++hits;
            break;
        }
    }
    if (found.empty() || truth.empty()) return 0;
    const double p = double(hits) / double(found.size()), r = double(hits) / double(truth.size());
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

struct Launch {
    int exit_code = -1;
    std::string log, err;
    double seconds = 0;
    bool has(const std::string& text) const { return log.find(text) != std::string::npos; }
};

class AppJourney : public ::testing::Test {
protected:
    TempDir dir;
    fs::path config = dir / "config";

    void SetUp() override {
        for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/fluidsynth", rendering::general_midi_sound_font})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!fs::exists(binary_dir() / "resources/models/basic-pitch-onnx/model.onnx"))
            GTEST_SKIP() << "the converted Basic Pitch network is not in the build";
        fs::create_directories(config);
    }

    // One launch of the window running `script`, with file-dialog answers and the file device.
    Launch launch(const std::string& name, const std::string& script, const std::vector<std::string>& answers,
               const std::vector<std::string>& args = {}) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::ofstream(folder / "script.txt") << script;
        std::ofstream answers_file(folder / "answers.txt");
        for (const auto& a : answers) answers_file << a << "\n";
        answers_file.close();
        std::vector<std::string> argv = {"-a", "-s", "-screen 0 1600x1000x24", program};
        for (const auto& a : args) argv.push_back(a);
        const auto env = clean_environment({{"XDG_CONFIG_HOME", config.string()},
                                            {"MURREL_QUINDLE_UI_SCRIPT", (folder / "script.txt").string()},
                                            {"MURREL_QUINDLE_DIALOG_ANSWERS", (folder / "answers.txt").string()},
                                            {"MURREL_QUINDLE_AUDIO_OUTPUT", "file:" + (folder / "out.wav").string()}});
        const auto started = std::chrono::steady_clock::now();
        const auto r = mq_program_test::run_program("/usr/bin/xvfb-run", argv, env);
        Launch run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.exit_code = r.exit_code;
        run.err = r.err;
        std::ifstream log(folder / "log.txt");
        run.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        if (const char* keep = std::getenv("MQ_JOURNEY_KEEP"); keep && *keep) {
            std::error_code ec;
            fs::create_directories(fs::path(keep) / name, ec);
            fs::copy(folder, fs::path(keep) / name, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
        }
        return run;
    }

    fs::path in(const std::string& name, const std::string& file) const { return dir / name / file; }
};

session_ns::Session open_session(const fs::path& path) {
    auto opened = bundle::open_project_file(path.string());
    EXPECT_TRUE(opened) << path;
    if (!opened) return {};
    return session_ns::document_to_session(opened->document);
}

// The rectangle of the accessible node labelled `label` in a screenshot's tree.
std::optional<ui_toolkit::Rect> node_rect(const fs::path& access_json, const std::string& label) {
    std::ifstream in(access_json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("\"label\": \"" + label + "\"");
    if (at == std::string::npos) return std::nullopt;
    const auto rect = text.find("\"rect\": [", at);
    if (rect == std::string::npos) return std::nullopt;
    std::istringstream numbers(text.substr(rect + 9, 200));
    float v[4];
    char comma;
    numbers >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3];
    return ui_toolkit::Rect{{v[0], v[1]}, {v[2], v[3]}};
}

// Frequency of the strongest spectral line between lo and hi Hz (a Hann-windowed DFT over a
// second, refined by parabolic interpolation).
double strongest_line(const std::vector<float>& mono, double rate, std::size_t from, double lo, double hi) {
    const std::size_t n = static_cast<std::size_t>(rate);
    if (from + n > mono.size()) return 0;
    double best = 0, best_f = 0;
    std::vector<double> mags;
    const int k0 = int(lo), k1 = int(hi);
    for (int k = k0; k <= k1; ++k) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            const double a = 2 * M_PI * k * double(i) / double(n);
            re += mono[from + i] * w * std::cos(a);
            im -= mono[from + i] * w * std::sin(a);
        }
        mags.push_back(std::hypot(re, im));
    }
    for (std::size_t i = 1; i + 1 < mags.size(); ++i) {
        if (mags[i] > best && mags[i] >= mags[i - 1] && mags[i] >= mags[i + 1]) {
            const double d = 0.5 * (mags[i - 1] - mags[i + 1]) / (mags[i - 1] - 2 * mags[i] + mags[i + 1]);
            best = mags[i];
            best_f = double(k0) + double(i) + d;
        }
    }
    return best_f;
}

std::vector<float> mono_of(const pcm_core::AudioBuffer& audio) {
    const std::size_t channels = audio.channel_count(), frames = audio.frame_count();
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float s = 0;
        for (std::size_t c = 0; c < channels; ++c)
            s += audio.planar ? audio.samples[c * frames + f] : audio.samples[f * channels + c];
        mono[f] = s / float(channels);
    }
    return mono;
}

std::string repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

std::string at(const char* op, ui_toolkit::Vec2 p) {
    return std::string(op) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

std::string drag(ui_toolkit::Vec2 a, ui_toolkit::Vec2 b) {
    return "drag " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
           std::to_string(b.y) + "\n";
}

long long log_number(const std::string& log, const std::string& key) {
    const auto at = log.find(key + " ");
    return at == std::string::npos ? -1 : std::stoll(log.substr(at + key.size() + 1));
}

bool same_notes(const std::vector<session_ns::BassNote>& a, const std::vector<session_ns::BassNote>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].pitch != b[i].pitch || a[i].start_ms != b[i].start_ms || a[i].end_ms != b[i].end_ms) return false;
    return true;
}

TEST_F(AppJourney, SongToTabEditedSavedReopenedPlayedAndExported) {
    const fs::path song_mid = dir / "song.mid", song = dir / "song.wav";
    const auto truth = write_song(song_mid);
    rendering::FluidsynthSettings fs_settings;
    fs_settings.gain = 0.6;
    ASSERT_TRUE(rendering::run_fluidsynth(song_mid, song, fs_settings));
    const fs::path saved = dir / "take.murq";

    // 0. The demo groove from the startup dialog; an edit marks the title; closing asks about
    //    the unsaved edit first, and discarding ends the program normally.
    const std::string demo = "wait_for 30 Try Groove\n"
                             "click_named Try Groove\n"
                             "wait_for 60 Midnight Pocket Groove\n"
                             "idle 0.5\n"
                             "shot demo\n"
                             "key a ctrl\n"
                             "key delete\n"
                             "wait_for 30 Midnight Pocket Groove •\n"
                             "close\n"
                             "wait_for 30 Discard Changes\n"
                             "idle 0.6\n"
                             "shot unsaved\n"
                             "click_named Discard Changes\n"
                             "idle 1\n";
    const Launch zero = launch("demo", demo, {});
    EXPECT_EQ(zero.exit_code, 0) << zero.err;
    EXPECT_TRUE(zero.has("ms: Discard Changes")) << zero.log;
    EXPECT_TRUE(zero.has("window_closed 1")) << zero.log;

    // 1. The startup dialog opens the song; the transcription shows its notes; Ctrl+S asks
    //    where to save and the title loses its unsaved mark.
    const std::string first =
        "wait_for 30 Try Groove\n"
        "shot startup\n"
        "click_named Open Audio\n"
        "wait_for 90 Transcribed\n"
        "frames 2\n"
        "shot transcribed\n"
        "key s ctrl\n"
        "wait_gone 20 song •\n"
        "shot saved\n";
    const Launch a = launch("first", first, {song.string(), saved.string()});
    ASSERT_TRUE(a.has("wait_gone")) << a.log << a.err;
    EXPECT_EQ(a.exit_code, 0) << a.err;
    ASSERT_TRUE(fs::exists(saved)) << a.log;
    const session_ns::Session s1 = open_session(saved);
    const double f = note_f_measure(truth, s1.notes);
    std::cout << "journey: " << s1.notes.size() << " notes, F " << f << ", tempo " << s1.tempo_bpm.value_or(0)
              << ", key " << (s1.key_signature ? s1.key_signature->tonic + " " + s1.key_signature->mode : "none")
              << ", " << s1.chords.size() << " chords\n";
    EXPECT_GE(f, 0.6);
    ASSERT_TRUE(s1.tempo_bpm);
    EXPECT_NEAR(*s1.tempo_bpm, bpm, bpm * 0.04);
    EXPECT_TRUE(s1.key_signature);
    EXPECT_FALSE(s1.chords.empty());
    const auto roll_rect = node_rect(in("first", "transcribed.access.json"), "Piano roll");
    const auto timeline_rect = node_rect(in("first", "transcribed.access.json"), "Timeline");
    const auto speed_button = node_rect(in("first", "transcribed.access.json"), "Playback Speed 100%");
    ASSERT_TRUE(roll_rect && timeline_rect && speed_button);

    // Three notes far enough apart to take one edit each, where the piano roll shows them.
    const auto roll = murrel_quindle::views::piano_roll_layout(*roll_rect, s1);
    std::vector<const session_ns::BassNote*> picks;
    for (const auto& n : s1.notes) {
        if (!murrel_quindle::views::roll_note_visible(roll, n) || n.end_ms - n.start_ms < 200) continue;
        if (n.pitch >= roll.pitch_high - 1) continue;
        if (!picks.empty() && n.start_ms < picks.back()->end_ms + 600) continue;
        picks.push_back(&n);
        if (picks.size() == 3) break;
    }
    ASSERT_EQ(picks.size(), 3u);
    const auto centre = [&](const session_ns::BassNote& n) {
        const auto r = murrel_quindle::views::roll_note_rect(roll, n);
        return ui_toolkit::Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    };
    const auto moved = centre(*picks[0]);
    const auto resized = murrel_quindle::views::roll_note_rect(roll, *picks[1]);
    const ui_toolkit::Vec2 edge{resized.max.x - 2, (resized.min.y + resized.max.y) / 2};
    const auto removed = centre(*picks[2]);

    // 2. Reopened from its path: the same session. A one-bar loop played at 0.75x into the
    //    file device; a note dragged up a semitone, another made longer, a third deleted; three
    //    undos and one redo; saved under a new name; MIDI, PDF and text exported.
    const auto tl = murrel_quindle::views::timeline_layout(*timeline_rect, s1);
    const double bar_ms = 4 * 60000.0 / *s1.tempo_bpm;
    const ui_toolkit::Vec2 bar_two{murrel_quindle::views::timeline_time_to_x(tl, std::uint64_t(bar_ms)),
                                   (tl.bar.min.y + tl.bar.max.y) / 2};
    const ui_toolkit::Vec2 slider{speed_button->min.x + 114, speed_button->max.y + 42};
    const fs::path edited = dir / "edited.murq", midi = dir / "take.mid", pdf = dir / "take.pdf", text = dir / "take.txt";
    const std::string second = "wait_for 60 Loaded\n"
                               "frames 2\n"
                               "shot reopened\n"
                               "click_named Playback Speed 100%\n"
                               "frames 2\n" +
                               at("click", slider) + repeat("key left\n", 25) +
                               "wait_for 15 75%\n"
                               "shot speed\n"
                               "key escape\n"
                               "key home\n"
                               "key bracketleft\n" +
                               at("click", bar_two) +
                               "key bracketright\n"
                               "key home\n"
                               "key space\n"
                               "idle 4\n"
                               "key space\n"
                               "frames 2\n"
                               "shot looped\n" +
                               drag(moved, {moved.x, moved.y - roll.row_height()}) + "frames 2\n" + drag(edge, {edge.x + 24, edge.y}) +
                               "frames 2\n" + at("click", removed) +
                               "key delete\n"
                               "frames 2\n"
                               "shot edited\n"
                               "key z ctrl\nkey z ctrl\nkey z ctrl\n"
                               "frames 2\n"
                               "shot undone\n"
                               "key y ctrl\n"
                               "key s ctrl shift\n"
                               "wait_for 90 Saved edited.murq\n"
                               "key e ctrl\n"
                               "wait_for 30 MIDI Bass Track (.mid)\n"
                               "idle 0.6\n"
                               "shot export\n"
                               "click_named Export MIDI Bass Track (.mid)\n"
                               "wait_for 60 take.mid\n"
                               "key e ctrl\n"
                               "wait_for 30 Print-Ready Bass Tab PDF (.pdf)\n"
                               "idle 0.6\n"
                               "click_named Export Print-Ready Bass Tab PDF (.pdf)\n"
                               "wait_for 60 take.pdf\n"
                               "key e ctrl\n"
                               "wait_for 30 Plain Text Tab & Notes (.txt)\n"
                               "idle 0.6\n"
                               "click_named Export Plain Text Tab & Notes (.txt)\n"
                               "wait_for 60 take.txt\n"
                               "shot exported\n";
    const Launch b = launch("second", second, {edited.string(), midi.string(), pdf.string(), text.string()}, {saved.string()});
    EXPECT_EQ(b.exit_code, 0) << b.err;
    ASSERT_TRUE(b.has("shot") || b.has("wait_for")) << b.log << b.err;
    EXPECT_TRUE(b.has("title Murrel Quindle · song\n")) << b.log;  // saved: no unsaved mark
    EXPECT_TRUE(b.has("wait_for") && b.has("75%")) << b.log;
    // Assistive tools see the deck's icon-only Play button by name, the popup's speed slider
    // and the inspector's number fields with their ranges.
    const auto tree_of = [&](const char* shot) {
        std::ifstream f(dir / shot);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(tree_of("first/transcribed.access.json").find("\"label\": \"Play / Pause\""), std::string::npos);
    EXPECT_NE(tree_of("second/speed.access.json").find("\"kind\": \"slider\""), std::string::npos);
    EXPECT_NE(tree_of("second/undone.access.json").find("\"kind\": \"spin_button\""), std::string::npos);
    // The save's and the exports' toasts, stacked, leave every control in view and in reach.
    EXPECT_EQ(murrel_quindle::views::testing::controls_under_toasts(in("second", "exported.access.json")),
              std::vector<std::string>{});
    EXPECT_NE(tree_of("second/exported.access.json").find("Exported Plain Text: take.txt"), std::string::npos);

    // The file device holds the loop: the bar repeats every bar / 0.75, in tune.
    auto played = codec_core::audio::decode::decode_audio_file(in("second", "out.wav").string(),
                                                               codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(played) << "no file-device output";
    const auto heard = mono_of(*played);
    const double rate = played->sample_rate;
    EXPECT_GE(heard.size(), std::size_t(3.5 * rate));
    auto source = codec_core::audio::decode::decode_audio_file(song.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(source);
    const auto original = mono_of(*source);
    // The first bar's root (A1/A2 with its fifth) as the strongest low line, before and after.
    const double want = strongest_line(original, source->sample_rate, 0, 40, 250);
    const double got = strongest_line(heard, rate, std::size_t(0.1 * rate), 40, 250);
    ASSERT_GT(want, 0);
    ASSERT_GT(got, 0);
    EXPECT_LT(std::abs(1200 * std::log2(got / want)), 10.0) << "heard " << got << " Hz, the song has " << want << " Hz";

    // Undo three times came back to the saved notes; one redo moved the first note up again.
    ASSERT_TRUE(fs::exists(edited)) << b.log;
    const session_ns::Session s2 = open_session(edited);
    std::vector<session_ns::BassNote> want_notes = s1.notes;
    for (auto& n : want_notes)
        if (n.id == picks[0]->id) n.pitch += 1;
    std::sort(want_notes.begin(), want_notes.end(), [](const auto& x, const auto& y) {
        return std::tie(x.start_ms, x.pitch) < std::tie(y.start_ms, y.pitch);
    });
    std::vector<session_ns::BassNote> got_notes = s2.notes;
    std::sort(got_notes.begin(), got_notes.end(), [](const auto& x, const auto& y) {
        return std::tie(x.start_ms, x.pitch) < std::tie(y.start_ms, y.pitch);
    });
    EXPECT_TRUE(same_notes(want_notes, got_notes)) << s1.notes.size() << " notes before, " << s2.notes.size() << " after";

    for (const auto& [file, magic] : std::vector<std::pair<fs::path, std::string>>{{midi, "MThd"}, {pdf, "%PDF"}}) {
        std::ifstream f(file, std::ios::binary);
        std::string head(4, '\0');
        f.read(head.data(), 4);
        EXPECT_EQ(head, magic) << file << "\n" << b.log;
    }
    std::ifstream tab(text);
    const std::string tab_text((std::istreambuf_iterator<char>(tab)), std::istreambuf_iterator<char>());
    EXPECT_NE(tab_text.find("112"), std::string::npos) << tab_text.substr(0, 400);

    // 3. A damaged project: a toast naming the file, the operation and the cause; the window
    //    stays as it was. Then a transcription is started and the window closed at once: the
    //    job is cancelled and the program ends (how fast is app_window_bench's to measure).
    const fs::path damaged = dir / "damaged.murq";
    std::ofstream(damaged, std::ios::binary) << "PK\x03\x04 not really a bundle";
    const std::string third = "wait_for 60 cut short\n"
                              "shot damaged\n"
                              "log_labels cut short\n"
                              "click_named Open Audio\n"
                              "wait_for 120 Detecting bass notes\n"
                              "shot transcribing\n"
                              "close\n";
    const Launch c = launch("third", third, {song.string()}, {damaged.string()});
    EXPECT_EQ(c.exit_code, 0) << c.err;
    EXPECT_TRUE(c.has("label: Could not open the project \"damaged.murq\": the project file is cut short"))
        << c.log;
    EXPECT_TRUE(c.has("ms: Detecting bass notes")) << "the close came before the transcription started\n" << c.log;
    EXPECT_GT(log_number(c.log, "app_closed_epoch_ms"), 0) << "the window closed and the program ended\n" << c.log;

    // 4. Dark appearance and Chinese from the View menu: every text of the window changes at
    //    once, and the next launch keeps both.
    const std::string fourth = "wait_for 30 Try Groove\n"
                               "click_named Close\n"
                               "frames 2\n"
                               "click_named View\n"
                               "wait_for 15 Appearance\n"
                               "click_named Appearance\n"
                               "wait_for 15 Dark\n"
                               "click_named Dark\n"
                               "frames 2\n"
                               "click_named View\n"
                               "wait_for 15 Language\n"
                               "click_named Language\n"
                               "wait_for 15 简体中文\n"
                               "click_named 简体中文\n"
                               "frames 3\n"
                               "shot dark_chinese\n";
    const Launch d = launch("fourth", fourth, {});
    EXPECT_EQ(d.exit_code, 0) << d.err;
    ASSERT_TRUE(d.has("简体中文")) << d.log;
    const Launch e = launch("fifth", "frames 3\nshot relaunched\n", {});
    EXPECT_EQ(e.exit_code, 0) << e.err;
    for (const char* shot : {"fourth/dark_chinese.access.json", "fifth/relaunched.access.json"}) {
        std::ifstream access(dir / shot);
        const std::string tree((std::istreambuf_iterator<char>(access)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(tree.empty()) << shot;
        for (const char* english : {"\"File\"", "\"Edit\"", "\"Playback\"", "\"View\"", "\"Help\"", "\"Export\"",
                                    "\"Stop\"", "Open Audio", "Try Groove", "Ready"})
            EXPECT_EQ(tree.find(english), std::string::npos) << english << " is still English in " << shot;
    }
    std::ifstream settings(config / "corvane-software/murrel-quindle/settings.json");
    const std::string settings_text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings_text.find("dark"), std::string::npos) << settings_text;
    EXPECT_NE(settings_text.find("\"locale\": \"ZhHans\""), std::string::npos) << settings_text;

    // 5. A screen reader over AT-SPI (pyatspi on a session bus of its own) hears the music as
    //    well as the buttons, makes an unsaved edit, and ends the program with SIGTERM: it ends
    //    without a dialog, exit 0, and leaves the files as they were (see the client's checks).
    const std::string python = "/usr/bin/python3";
    if (::access("/usr/bin/dbus-run-session", X_OK) != 0 || ::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0 ||
        mq_program_test::run_program(python, {"-c", "import pyatspi, dbus"}, clean_environment({})).exit_code != 0) {
        std::cout << "journey: no AT-SPI client here (dbus-run-session, at-spi2-core, python3-pyatspi)\n";
        return;
    }
    // English and light again for the client's names.
    fs::remove(config / "corvane-software/murrel-quindle/settings.json");
    const fs::path sixth = dir / "sixth";
    fs::create_directories(sixth);
    // The client loads the demo; the script then selects its first long note in the piano roll
    // (the demo's layout as the first launch showed it), and waits.
    const auto demo_roll = node_rect(in("demo", "demo.access.json"), "Piano roll");
    ASSERT_TRUE(demo_roll);
    const auto demo_session = murrel_quindle_engine::infra::decode::build_demo_groove();
    const auto demo_layout = murrel_quindle::views::piano_roll_layout(*demo_roll, demo_session);
    std::optional<ui_toolkit::Vec2> first_note;
    for (const auto& n : demo_session.notes) {
        if (!murrel_quindle::views::roll_note_visible(demo_layout, n) || n.end_ms - n.start_ms < 200) continue;
        const auto r = murrel_quindle::views::roll_note_rect(demo_layout, n);
        first_note = ui_toolkit::Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        break;
    }
    ASSERT_TRUE(first_note);
    std::ofstream(sixth / "script.txt") << "wait_for 60 Try Groove\nwait_for 90 Midnight Pocket Groove\nidle 1\n" +
                                               at("click", *first_note) + "idle 300\n";
    const auto files_of = [](const fs::path& root) {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
            if (!e.is_regular_file() || e.path().parent_path() == root / "sixth") continue;
            std::ifstream f(e.path(), std::ios::binary);
            out[fs::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(f), {});
        }
        return out;
    };
    const auto before = files_of(dir.path());
    const fs::path client = fs::path(__FILE__).parent_path() / "atspi_workbench_client.py";
    // A runtime folder of its own, outside the checked folder: the accessibility bus launcher
    // puts its socket there (else in ~/.cache/at-spi, where a launcher of a test run beside this
    // one replaces it).
    const TempDir runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
    const auto env = clean_environment({{"XDG_CONFIG_HOME", config.string()},
                                        {"XDG_RUNTIME_DIR", runtime.path().string()},
                                        {"MURREL_QUINDLE_UI_SCRIPT", (sixth / "script.txt").string()},
                                        {"MURREL_QUINDLE_AUDIO_OUTPUT", "null"}});
    // Started again when the window ended before it reached the desktop (the reader's exit code
    // 3): a display server that lost its display number to another test's fails so.
    auto reader = mq_program_test::run_program(
        "/usr/bin/dbus-run-session",
        {"--", python, client.string(), "Murrel Quindle", (sixth / "tree.txt").string(), "--", "/usr/bin/xvfb-run", "-a",
         "-n", std::to_string(100 + (::getpid() * 11) % 800), "-s", "-screen 0 1600x1000x24", program},
        env);
    for (int attempt = 1; attempt < 3 && reader.exit_code == 3; ++attempt)
        reader = mq_program_test::run_program(
            "/usr/bin/dbus-run-session",
            {"--", python, client.string(), "Murrel Quindle", (sixth / "tree.txt").string(), "--", "/usr/bin/xvfb-run",
             "-a", "-n", std::to_string(100 + (::getpid() * 11 + attempt * 37) % 800), "-s", "-screen 0 1600x1000x24",
             program},
            env);
    std::cout << reader.out;
    EXPECT_EQ(reader.exit_code, 0) << reader.out << reader.err;
    EXPECT_EQ(reader.out.find("FAIL"), std::string::npos) << reader.out;
    EXPECT_NE(reader.out.find("ok the program ended with exit code 0 after SIGTERM"), std::string::npos) << reader.out << reader.err;
    std::ifstream sixth_log(sixth / "log.txt");
    const std::string log6((std::istreambuf_iterator<char>(sixth_log)), std::istreambuf_iterator<char>());
    EXPECT_NE(log6.find("ended_by_signal 1"), std::string::npos) << log6;
    // Nothing written, nothing left behind: the files are those of before (the settings file the
    // launch made aside, as the first launch on a clean config would).
    auto after = files_of(dir.path());
    after.erase("config/corvane-software/murrel-quindle/settings.json");
    // The session bus's own settings store, not the program's.
    std::erase_if(after, [](const auto& f) { return f.first.starts_with("config/dconf/"); });
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        EXPECT_TRUE(it != before.end()) << "left behind: " << name;
        if (it != before.end()) {
            EXPECT_TRUE(it->second == bytes) << "changed: " << name;
        }
    }
}

}  // namespace
