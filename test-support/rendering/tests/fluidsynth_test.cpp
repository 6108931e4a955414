/*
 * Checks the fluidsynth wrapper at two levels. The first test compares argument lists without
 * running anything. The others start the real program in a scratch folder, and are skipped where
 * the sound font is not installed. They listen for the note at its expected time, provoke a
 * failure at the rendering and at the writing step, and make sure that starting a child does not
 * duplicate buffered output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace {

namespace fs = std::filesystem;
using namespace test_support::rendering;

// Names a folder of its own for one test and removes it with its contents at the end. The
// constructor does not create it, so a test that writes there directly must do so first. Process
// id and random number keep parallel runs apart.
class Scratch {
public:
    Scratch() : path_(fs::temp_directory_path() / ("mq-rendering-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(std::random_device{}()))) {}
    ~Scratch() {
        // With an error code, a failed removal does not throw out of the destructor; a folder that
        // was never made is no error.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A2 on the fingered bass for one beat at 120 BPM, after half a second of silence.
std::string one_bass_note() {
    MidiTrack t;
    // 500000 microseconds for the default 480 ticks puts tick 480 at 0.5 s and tick 960 at 1.0 s.
    t.tempo(0, 500000);
    t.program(0, 0, 33);
    t.note(480, 960, 0, 45, 100);
    return t.file();
}

// Loudness of a stretch of stereo sound between two times in seconds; `to` must lie after `from`.
double rms(const std::vector<float>& interleaved, double from, double to, std::uint32_t rate) {
    // Two samples make a frame, so 0.5 s at 44100 starts at index 44100.
    const auto a = static_cast<std::size_t>(from * rate) * 2, b = static_cast<std::size_t>(to * rate) * 2;
    double sum = 0.0;
    for (std::size_t i = a; i < b && i < interleaved.size(); ++i) sum += double(interleaved[i]) * interleaved[i];
    // Divides by the whole window, so a part beyond the end of the audio counts as silence.
    return std::sqrt(sum / double(b - a));
}

TEST(Fluidsynth, CommandLinesOfTheSettings) {
    struct Case {
        FluidsynthSettings settings;
        std::vector<std::string> want;
    };
    const std::string font = general_midi_sound_font;
    const std::vector<Case> cases{
        {{.gain = 0.6, .effects = false},
         {"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", "44100", "-F", "o.wav", font, "s.mid"}},
        {{.gain = 0.8}, {"fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", "o.wav", font, "s.mid"}},
        {{.gain = std::nullopt, .sample_rate = 22050, .raw_float = true},
         {"fluidsynth", "-ni", "-q", "-r", "22050", "-T", "raw", "-O", "float", "-F", "o.wav", font, "s.mid"}},
    };
    // Order matters in the comparison: options first, then the sound font, then the MIDI file. The
    // paths need not exist.
    for (const Case& c : cases) EXPECT_EQ(fluidsynth_arguments("s.mid", "o.wav", c.settings), c.want);
}

TEST(Fluidsynth, RendersTheNoteWhereItIs) {
    if (!fs::exists(general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    Scratch dir;
    // The "new" folder and its parent do not exist yet, so this also covers render_midi making
    // them.
    auto audio = render_midi(one_bass_note(), dir.path() / "new", "note", {.gain = 0.6});
    ASSERT_TRUE(audio) << audio.error();
    EXPECT_EQ(audio->sample_rate, 44100u);
    EXPECT_EQ(audio->channel_count(), 2u);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "new/note.mid"));
    // Both windows keep 0.05 s away from the note's start at 0.5 s and its end at 1.0 s, so small
    // shifts at the edges do not matter.
    const double before = rms(audio->samples, 0.0, 0.45, 44100), during = rms(audio->samples, 0.55, 0.95, 44100);
    EXPECT_LT(before, 1e-4);
    EXPECT_GT(during, 0.01);

    // The same song as raw float frames: as many frames, the same sound.
    ASSERT_TRUE(run_fluidsynth(dir.path() / "new/note.mid", dir.path() / "note.raw", {.gain = 0.6, .raw_float = true}));
    std::ifstream raw(dir.path() / "note.raw", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(raw), {}};
    // Must hold before the copy below, which fills exactly this many bytes of `frames`.
    ASSERT_EQ(bytes.size(), audio->samples.size() * sizeof(float));
    std::vector<float> frames(audio->samples.size());
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(frames.data()));
    // Compares loudness to within one percent, not sample by sample.
    EXPECT_NEAR(rms(frames, 0.55, 0.95, 44100), during, 0.01 * during);
}

TEST(Fluidsynth, FailureIsReported) {
    if (!fs::exists(general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    Scratch dir;
    // Neither this file nor its folder exists, as Scratch only names the path.
    const fs::path missing = dir.path() / "missing.mid";
    const auto rendered = run_fluidsynth(missing, dir.path() / "out.wav", {});
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error(), "fluidsynth could not render " + missing.string());

    fs::create_directories(dir.path() / "taken.mid");  // a folder where the MIDI file should go
    // The stream cannot open a folder for writing, so render_midi returns before fluidsynth is
    // started.
    const auto written = render_midi(one_bass_note(), dir.path(), "taken", {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "could not write " + (dir.path() / "taken.mid").string());
}

// Text this process has printed but not yet flushed goes out once, not again from the child.
TEST(Fluidsynth, BufferedOutputIsNotRepeatedByTheChild) {
    if (!fs::exists(general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    Scratch dir;
    // Needed here because the capture file is opened before render_midi could make the folder.
    fs::create_directories(dir.path());
    const fs::path captured = dir.path() / "stdout.txt";
    // Empties the buffer first, so that earlier test output does not land in the capture file.
    std::fflush(stdout);
    // Keeps the real standard output reachable, to be put back on descriptor 1 after the
    // rendering.
    const int saved = ::dup(1);
    std::FILE* file = std::fopen(captured.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ::dup2(::fileno(file), 1);
    std::fputs("marker", stdout);  // no line end, so it stays in the buffer
    const auto audio = render_midi(one_bass_note(), dir.path(), "note", {.gain = 0.6});
    // Has to come before descriptor 1 is restored, or the marker would go to the real output.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(file);
    // Checked only now, with standard output restored, so that a failure message is not captured.
    ASSERT_TRUE(audio) << audio.error();
    std::ifstream in(captured);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A child that flushed an inherited copy of the buffer would add a second "marker".
    EXPECT_EQ(text, "marker");
}

}  // namespace
