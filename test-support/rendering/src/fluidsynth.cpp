/*
 * Turns MIDI bytes into decoded audio by running the fluidsynth program. render_midi writes the
 * MIDI file, run_fluidsynth has the argument list built and hands it to run_quietly, and that
 * waits for the child to end, so the WAV is complete before it is decoded. Failures travel back as
 * text in std::expected. Calls share no state in memory, but two calls with the same folder and
 * name use the same files.
 */
#include "test-support/rendering/fluidsynth.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "codec-core/decode.hpp"

extern char** environ;

namespace test_support::rendering {
namespace fs = std::filesystem;
namespace {

// Runs a program found on PATH with its standard output on /dev/null; whether it exited with 0.
// Spawned rather than forked, so that nothing buffered in this process's stdio is written twice.
bool run_quietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawnp wants non-const pointers. They borrow the strings of `args`, which must stay
    // unchanged until the spawn, and a null pointer ends the list.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    pid_t pid = 0;
    int spawned = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The spawn calls return their error number instead of setting errno, so `spawned` carries the
    // first failure of either step.
    if (spawned == 0) spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal can interrupt the wait with EINTR; giving up then would leave the child unreaped
    // and its result unknown.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal counts
    // as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::string> fluidsynth_arguments(const fs::path& midi, const fs::path& out,
                                              const FluidsynthSettings& s) {
    std::vector<std::string> args{"fluidsynth", "-ni", "-q"};
    if (!s.effects) args.insert(args.end(), {"-R", "0", "-C", "0"});
    if (s.gain) {
        char gain[32];
        // %g keeps the short form: 0.6 becomes "0.6", which the tests compare literally.
        std::snprintf(gain, sizeof gain, "%g", *s.gain);
        args.insert(args.end(), {"-g", gain});
    }
    args.insert(args.end(), {"-r", std::to_string(s.sample_rate)});
    if (s.raw_float) args.insert(args.end(), {"-T", "raw", "-O", "float"});
    args.insert(args.end(), {"-F", out.string(), s.sound_font.string(), midi.string()});
    return args;
}

std::expected<void, std::string> run_fluidsynth(const fs::path& midi, const fs::path& out,
                                                const FluidsynthSettings& settings) {
    if (!run_quietly(fluidsynth_arguments(midi, out, settings)))
        return std::unexpected("fluidsynth could not render " + midi.string());
    return {};
}

std::expected<pcm_core::AudioBuffer, std::string> render_midi(const std::string& midi_bytes, const fs::path& dir,
                                                              const std::string& name,
                                                              const FluidsynthSettings& settings) {
    const fs::path midi = dir / (name + ".mid"), wav = dir / (name + ".wav");
    // The error is not looked at here: if the folder cannot be made, the write below fails and
    // reports it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    {
        // The inner scope closes the file before fluidsynth opens it. The flush brings out errors
        // of buffered writes, and a failed open also ends up there.
        std::ofstream file(midi, std::ios::binary | std::ios::trunc);
        file.write(midi_bytes.data(), static_cast<std::streamsize>(midi_bytes.size()));
        if (!file.flush()) return std::unexpected("could not write " + midi.string());
    }
    if (auto rendered = run_fluidsynth(midi, wav, settings); !rendered) return std::unexpected(rendered.error());
    auto audio = codec_core::audio::decode::decode_audio_file(wav.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    if (!audio) return std::unexpected("cannot decode " + wav.string());
    return std::move(*audio);
}

}  // namespace test_support::rendering
