#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gallery_process.hpp"

// The real window under a virtual X server playing the demo groove to the file device: once
// as it loads, once after the deck's speed and pitch popup set 75 % and -2 semitones, once
// with the bass strip muted. The written recordings are compared with each other: the
// changed one runs slower by the speed, sounds lower by the pitch and lasts as long as it was
// played; the muted one loses the bass.
namespace murrel_quindle::views {
namespace {

namespace fs = std::filesystem;

struct Recording {
    std::uint32_t rate = 0;
    std::vector<float> mono;  // the sounding stretch, silence at both ends cut
};

std::optional<Recording> read_recording(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return std::nullopt;
    const auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    Recording r;
    std::uint16_t channels = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            channels = u16(at + 10);
            r.rate = u32(at + 12);
        } else if (id == "data" && channels > 0) {
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - at - 8) / (2u * channels);
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (std::uint16_t c = 0; c < channels; ++c)
                    sum += float(std::int16_t(u16(at + 8 + (f * channels + c) * 2))) / 32768.0f;
                r.mono.push_back(sum / channels);
            }
        }
        at += 8 + size + (size & 1);
    }
    const auto loud = [](float v) { return std::fabs(v) > 0.01f; };
    const auto first = std::find_if(r.mono.begin(), r.mono.end(), loud);
    const auto last = std::find_if(r.mono.rbegin(), r.mono.rend(), loud).base();
    if (r.rate == 0 || first >= last) return std::nullopt;
    r.mono = std::vector<float>(first, last);
    return r;
}

double seconds(const Recording& r) { return double(r.mono.size()) / r.rate; }

// Power at quarter-semitone steps from 40 Hz over five octaves, summed over Hann windows of
// the first `span` seconds.
constexpr int bins_per_semitone = 4;
constexpr int spectrum_bins = 5 * 12 * bins_per_semitone;
double bin_frequency(int k) { return 40.0 * std::pow(2.0, double(k) / (12 * bins_per_semitone)); }

std::vector<double> spectrum(const Recording& r, double span = 1e9) {
    constexpr std::size_t window = 16384, hop = 4096;
    const std::size_t end = std::min(r.mono.size(), std::size_t(span * r.rate));
    std::vector<double> power(spectrum_bins, 0.0), hann(window);
    for (std::size_t i = 0; i < window; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / (window - 1));
    for (std::size_t start = 0; start + window <= end; start += hop) {
        for (int k = 0; k < spectrum_bins; ++k) {
            const double w = 2 * std::numbers::pi * bin_frequency(k) / r.rate, coeff = 2 * std::cos(w);
            double s1 = 0, s2 = 0;
            for (std::size_t i = 0; i < window; ++i) {
                const double s0 = r.mono[start + i] * hann[i] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            power[std::size_t(k)] += s1 * s1 + s2 * s2 - coeff * s1 * s2;
        }
    }
    return power;
}

// The pitch change from `from` to `to` in semitones: the shift that lines up the peaks of
// the two log spectra best (each less its local mean over three semitones either side, so
// the overall tilt does not count).
double pitch_shift_semitones(const std::vector<double>& from, const std::vector<double>& to) {
    const auto logs = [](const std::vector<double>& p) {
        std::vector<double> l, out(p.size(), 0.0);
        for (double v : p) l.push_back(std::log(v + 1e-9));
        constexpr int reach = 3 * bins_per_semitone;
        for (int k = 0; k < int(l.size()); ++k) {
            double mean = 0;
            int n = 0;
            for (int j = std::max(k - reach, 0); j <= std::min(k + reach, int(l.size()) - 1); ++j) mean += l[std::size_t(j)], ++n;
            out[std::size_t(k)] = std::max(l[std::size_t(k)] - mean / n, 0.0);
        }
        return out;
    };
    const auto a = logs(from), b = logs(to);
    int best = 0;
    double best_score = -1e300;
    for (int shift = -7 * bins_per_semitone; shift <= 7 * bins_per_semitone; ++shift) {
        double score = 0;
        int n = 0;
        for (int k = 0; k < spectrum_bins; ++k) {
            const int j = k + shift;
            if (j < 0 || j >= spectrum_bins) continue;
            score += a[std::size_t(k)] * b[std::size_t(j)];
            ++n;
        }
        score /= std::max(n, 1);
        if (score > best_score) best_score = score, best = shift;
    }
    return double(best) / bins_per_semitone;
}

// The playback speed of `played` against `reference`: the factor s for which the loudness
// of played at t follows the reference's at s × t most closely.
double relative_speed(const Recording& reference, const Recording& played) {
    const auto envelope = [](const Recording& r) {
        const std::size_t hop = r.rate / 100;
        std::vector<double> e;
        for (std::size_t at = 0; at + hop <= r.mono.size(); at += hop) {
            double sum = 0;
            for (std::size_t i = 0; i < hop; ++i) sum += double(r.mono[at + i]) * r.mono[at + i];
            e.push_back(std::sqrt(sum / double(hop)));
        }
        return e;
    };
    const auto ref = envelope(reference), got = envelope(played);
    double best = 0, best_score = -1e300;
    for (int step = 50; step <= 120; ++step) {
        const double s = step / 100.0;
        std::vector<double> x, y;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::size_t j = std::size_t(std::lround(double(i) * s));
            if (j >= ref.size()) break;
            x.push_back(got[i]);
            y.push_back(ref[j]);
        }
        if (x.size() < 100) continue;
        double mx = 0, my = 0;
        for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
        mx /= double(x.size()), my /= double(y.size());
        double sxy = 0, sxx = 0, syy = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx), syy += (y[i] - my) * (y[i] - my);
        const double score = sxy / std::sqrt(sxx * syy + 1e-12);
        if (score > best_score) best_score = score, best = s;
    }
    return best;
}

double band_power(const std::vector<double>& p, double low_hz, double high_hz) {
    double sum = 0;
    for (int k = 0; k < spectrum_bins; ++k)
        if (bin_frequency(k) >= low_hz && bin_frequency(k) < high_hz) sum += p[std::size_t(k)];
    return sum;
}

class AppPlayback : public ::testing::Test {
protected:
    fs::path out;
    void SetUp() override {
        if (!testing::on_path("xvfb-run")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
        out = fs::temp_directory_path() / ("mq-app-playback-" + std::to_string(::getpid()));
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        if (!HasFailure() && !std::getenv("MQ_VIEWS_KEEP_SHOTS")) fs::remove_all(out);
    }

    // Runs the window on a script; returns the folder holding its screenshots, log and
    // recording.
    fs::path run_window(const std::string& name, const std::string& script) {
        const fs::path dir = out / name;
        fs::create_directories(dir / "config");
        std::ofstream(dir / "script.txt") << script;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!entry.starts_with("MURREL_QUINDLE_") && !entry.starts_with("XDG_CONFIG_HOME=")) env.push_back(entry);
        }
        env.push_back("MURREL_QUINDLE_AUDIO_OUTPUT=file:" + (dir / "out.wav").string());
        env.push_back("MURREL_QUINDLE_UI_SCRIPT=" + (dir / "script.txt").string());
        env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        // A click that misses opens a file dialog: it is cancelled at once instead of waiting.
        std::ofstream(dir / "answers.txt") << "";
        env.push_back("MURREL_QUINDLE_DIALOG_ANSWERS=" + (dir / "answers.txt").string());
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int rc = testing::spawn_with_environment(
                {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * 7 + attempt * 31) % 800), "-s",
                 "-screen 0 1600x1000x24", MURREL_QUINDLE_PROGRAM},
                env);
            if (rc != 1) {
                EXPECT_EQ(rc, 0) << name;
                break;
            }
        }
        return dir;
    }

    // Where the startup dialog's Try Groove button is, from the access tree of a first run.
    std::string try_groove_click() {
        const fs::path dir = run_window("probe", "frames 5\nshot probe\n");
        std::ifstream in(dir / "probe.access.json");
        const std::string tree((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t label = tree.find("\"label\": \"Try Groove\"");
        const std::size_t rect = tree.find("\"rect\": [", label);
        float r[4] = {};
        if (label == std::string::npos || rect == std::string::npos ||
            std::sscanf(tree.c_str() + rect, "\"rect\": [ %f , %f , %f , %f", &r[0], &r[1], &r[2], &r[3]) != 4)
            return {};
        return "click " + std::to_string(int((r[0] + r[2]) / 2)) + " " + std::to_string(int((r[1] + r[3]) / 2)) + "\n";
    }

    // Loads the demo groove, runs `steps`, then plays for three seconds and pauses. The deck's
    // play button sits at (42, 151) in the 1340 x 860 window.
    fs::path play(const std::string& name, const std::string& load, const std::string& steps) {
        // A loaded machine can take longer than a few seconds to load the groove.
        return run_window(name, "frames 5\n" + load + "wait_for 90 Ready · Midnight Pocket Groove\nidle 1\n" + steps +
                                    "click 42 151\n"
                                    "idle 3\n"
                                    "shot playing\n"
                                    "click 42 151\n"
                                    "frames 3\n");
    }
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(AppPlayback, SpeedPitchAndMuteReachTheOutput) {
    const std::string load = try_groove_click();
    ASSERT_FALSE(load.empty()) << "the startup dialog offers Try Groove";
    const fs::path plain = play("plain", load, "");
    std::string set_steps =
        // The speed and pitch popup, then each slider: a click focuses it, Home goes to its
        // minimum and every Right press adds one unit (50 % + 25, -6 st + 4).
        "click 200 151\n"
        "frames 3\n"
        "click 274 206\n"
        "key home\n";
    for (int i = 0; i < 25; ++i) set_steps += "key right\n";
    set_steps += "click 274 252\nkey home\n";
    for (int i = 0; i < 4; ++i) set_steps += "key right\n";
    set_steps += "frames 2\nshot set\nkey escape\nframes 2\n";
    const fs::path changed = play("changed", load, set_steps);
    const fs::path muted = play("muted", load, "click 1016 802\nframes 2\nshot muted\n");

    // The popup's sliders report the values they were moved to.
    const std::string tree = read_text(changed / "set.access.json");
    EXPECT_NE(tree.find("\"value_text\": \"75 %\""), std::string::npos);
    EXPECT_NE(tree.find("\"value\": -2.0"), std::string::npos);

    const auto a = read_recording(plain / "out.wav");
    const auto b = read_recording(changed / "out.wav");
    const auto c = read_recording(muted / "out.wav");
    ASSERT_TRUE(a && b && c) << "every run writes a recording that sounds";
    // Each played for at least the three seconds the script waits (longer on a busy machine).
    for (const auto* r : {&*a, &*b, &*c}) EXPECT_GT(seconds(*r), 2.9);
    EXPECT_NEAR(relative_speed(*a, *b), 0.75, 0.05);
    EXPECT_NEAR(relative_speed(*a, *c), 1.0, 0.05);
    // The same stretch of the song: what the slowed run reached in its three seconds.
    const auto pa = spectrum(*a, seconds(*b) * 0.75), pb = spectrum(*b), pc = spectrum(*c);
    EXPECT_NEAR(pitch_shift_semitones(pa, pb), -2.0, 0.5);
    // Muting the bass strip takes the low end away (the recording still sounds: the backing).
    EXPECT_LT(band_power(pc, 40, 140), 0.1 * band_power(pa, 40, 140));
}

}  // namespace
}  // namespace murrel_quindle::views
