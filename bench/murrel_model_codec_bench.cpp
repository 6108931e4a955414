/*
 * Writes synthetic models into a fresh temporary folder, packs each once with the codec program
 * and once with zstd, and registers four benchmarks per size that start these programs as child
 * processes. Each child goes through start and finish, so the peak memory is that of the child,
 * not of the benchmark. The models must be complete before registration, which reads the packed
 * file sizes, and the folder must last until the benchmarks have run, since they read from it.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "murrel_model_codec/sha256.hpp"

// Pack and restore by the real program against the zstd command on the same bytes, with the
// peak memory of each child process. Default: a 16 MiB model. Larger ones:
//   murrel_model_codec_bench --mib=16,512,1024 [--dir=FOLDER] [benchmark flags]

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A pid of -1 stands for a child that did not start; finish turns it into a plain failure, so
// callers need no check between the two.
struct Child {
    pid_t pid = -1;
};

// A negative descriptor leaves that standard stream inherited from the parent. The duplicate made
// on 0 or 1 lacks the close-on-exec flag, so a pipe end opened with O_CLOEXEC reaches the child as
// that stream alone.
Child start(const std::vector<std::string>& argv, int in_fd, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which outlive the spawn call; the cast only meets
    // the C signature.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Exit status 0, and the child's peak resident memory in MiB.
bool finish(Child child, double* peak_mib) {
    if (child.pid < 0) return false;
    int status = 0;
    rusage usage{};
    // Waiting for this pid gives its own usage; RUSAGE_CHILDREN would hold the largest of all
    // children so far.
    if (::wait4(child.pid, &status, 0, &usage) != child.pid) return false;
    // Linux reports ru_maxrss in KiB: 204800 becomes 200 MiB.
    if (peak_mib != nullptr) *peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run(const std::vector<std::string>& argv, double* peak_mib) { return finish(start(argv, -1, -1), peak_mib); }

// Filled by make_model and then only read: the packed files are the input of the decoding
// benchmarks, and the size and digest become arguments of the restore command.
struct Model {
    std::uint64_t bytes = 0;
    fs::path plain, packed, reference_zst;
    std::string sha256_hex;
};

std::string hex(const murrel_model_codec::digest::Sha256Digest& d) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (std::uint8_t b : d) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Float weights with similar exponents and noisy mantissas, written 1 MiB at a time.
bool make_model(Model& m, const fs::path& dir, std::uint64_t mib) {
    m.bytes = mib << 20;
    m.plain = dir / ("model-" + std::to_string(mib) + ".onnx");
    m.packed = dir / ("model-" + std::to_string(mib) + ".pk");
    m.reference_zst = dir / ("model-" + std::to_string(mib) + ".zst");
    std::FILE* out = std::fopen(m.plain.c_str(), "wb");
    if (out == nullptr) return false;
    auto sha = murrel_model_codec::digest::sha256_begin();
    // Seeded by the size, so a given size yields the same weights in each run.
    std::mt19937 rng(static_cast<std::uint32_t>(mib));
    std::normal_distribution<float> weight(0.0f, 0.05f);
    // 2^18 floats of 4 bytes are 1 MiB, hence one block per step of the loop below.
    std::vector<float> block(1 << 18);
    for (std::uint64_t i = 0; i < mib; ++i) {
        for (float& w : block) w = weight(rng);
        const auto bytes = std::as_bytes(std::span(block));
        // The digest is taken from the same block as it is written, so the file need not be read
        // back.
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || !sha->update(bytes)) {
            std::fclose(out);
            return false;
        }
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
    // close.
    if (std::fclose(out) != 0) return false;
    m.sha256_hex = hex(*sha->finish());
    return run({MODEL_CODEC_PROGRAM, "--pack", m.plain.string(), m.packed.string()}, nullptr) &&
           run({"zstd", "-q", "-f", "-3", "-T2", m.plain.string(), "-o", m.reference_zst.string()}, nullptr);
}

using Clock = std::chrono::steady_clock;

// Times one job per iteration; `cleanup` runs outside the timing.
template <typename Job, typename Cleanup>
void timed(benchmark::State& state, const Model& m, Job job, Cleanup cleanup) {
    // Overwritten by each job, so the counter shows the last iteration's peak.
    double peak = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool ok = job(&peak);
        // The benchmarks are registered with manual time, so each iteration has to report its own.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        // Comes before the check, so a failed command's partial output is removed too.
        cleanup();
        if (!ok) {
            state.SkipWithError("the command failed");
            return;
        }
    }
    // Counts the unpacked size in both directions, which keeps the rates of packing and restoring
    // comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
    state.counters["peak_rss_MiB"] = peak;
}

// The lambdas run later, from RunSpecifiedBenchmarks, so they capture the model and paths by copy.
void register_model(const Model& m, const fs::path& dir) {
    const std::string mib = std::to_string(m.bytes >> 20) + "MiB";
    const fs::path out = dir / "out.bin";
    auto remove_out = [out] { fs::remove(out); };
    // Packed size over plain size: 0.9 means a tenth was saved.
    const double packed_ratio = static_cast<double>(fs::file_size(m.packed)) / static_cast<double>(m.bytes);
    const double zstd_ratio = static_cast<double>(fs::file_size(m.reference_zst)) / static_cast<double>(m.bytes);

    benchmark::RegisterBenchmark(("pack/" + mib).c_str(), [=](benchmark::State& s) {
        timed(s, m, [&](double* peak) { return run({MODEL_CODEC_PROGRAM, "--pack", m.plain, out}, peak); },
              remove_out);
        s.counters["ratio"] = packed_ratio;
    })->UseManualTime()->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("zstd_-3_-T2/" + mib).c_str(), [=](benchmark::State& s) {
        timed(s, m,
              [&](double* peak) { return run({"zstd", "-q", "-f", "-3", "-T2", m.plain, "-o", out}, peak); },
              remove_out);
        s.counters["ratio"] = zstd_ratio;
    })->UseManualTime()->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("restore/" + mib).c_str(), [=](benchmark::State& s) {
        timed(s, m,
              [&](double* peak) {
                  return run({MODEL_CODEC_PROGRAM, m.packed, out, std::to_string(m.bytes), m.sha256_hex}, peak);
              },
              remove_out);
    })->UseManualTime()->Unit(benchmark::kMillisecond);

    // The counterpart of restore, which is given a digest: zstd decodes into a pipe and sha256sum
    // hashes the stream. The peak memory is the decoder's alone.
    benchmark::RegisterBenchmark(("zstd_-d_sha256sum/" + mib).c_str(), [=](benchmark::State& s) {
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        timed(s, m,
              [&](double* peak) {
                  int pipe_fds[2];
                  // Neither child may inherit the spare ends: a hasher holding a write end would
                  // never see the end of its input, and finish would wait forever. The parent
                  // closes its own copies before waiting for the same reason.
                  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
                  const Child decoder = start({"zstd", "-q", "-d", "-c", m.reference_zst}, -1, pipe_fds[1]);
                  const Child hasher = start({"sha256sum"}, pipe_fds[0], null_fd);
                  ::close(pipe_fds[0]);
                  ::close(pipe_fds[1]);
                  const bool decoded = finish(decoder, peak);
                  // The hasher's finish stands first so that it is reaped even when decoding
                  // failed.
                  return finish(hasher, nullptr) && decoded;
              },
              [] {});
        ::close(null_fd);
    })->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Takes --mib= and --dir= out of the arguments, leaving the benchmark library's own.
bool take_own_flags(int& argc, char** argv, std::vector<std::uint64_t>& sizes, fs::path& dir) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--mib=")) {
            // A given list replaces the default size, and a later --mib= replaces an earlier one;
            // an empty list ends in the usage message.
            sizes.clear();
            std::string list(a.substr(6));
            for (char* p = list.data(); *p != '\0';) {
                char* end = nullptr;
                const unsigned long long v = std::strtoull(p, &end, 10);
                // Rejects missing digits and sizes out of range; an overflowing number comes back
                // as the largest value and fails here as well.
                if (end == p || v < 1 || v > 1024) return false;
                sizes.push_back(v);
                // With "16,512" the first pass stops at the comma and steps over it, and the
                // second stops at the terminator and ends the loop.
                p = *end == ',' ? end + 1 : end;
                if (*end != ',' && *end != '\0') return false;
            }
        } else if (a.starts_with("--dir=")) {
            dir = std::string(a.substr(6));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return !sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint64_t> sizes{16};
    fs::path parent = fs::temp_directory_path();
    // Must precede Initialize and the check for unrecognized arguments, which would refuse these
    // two flags.
    if (!take_own_flags(argc, argv, sizes, parent)) {
        std::fprintf(stderr, "usage: %s [--mib=N[,N...]] (1 to 1024) [--dir=FOLDER] [benchmark flags]\n", argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    std::string pattern = (parent / "mq-codec-bench-XXXXXX").string();
    // Replaces the X's in place, so pattern names the new folder afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    std::vector<Model> models(sizes.size());
    bool ready = true;
    for (std::size_t i = 0; i < sizes.size() && ready; ++i) ready = make_model(models[i], dir, sizes[i]);
    if (ready) {
        for (const Model& m : models) register_model(m, dir);
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "could not prepare the models in %s\n", dir.c_str());
    }
    benchmark::Shutdown();
    fs::remove_all(dir);
    return ready ? 0 : 1;
}
