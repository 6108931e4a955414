// Opening a small bundle whose source is a large silent WAV (deflated to almost nothing), and
// importing the same WAV: wall time, and peak memory beyond the decoded floats. The reference
// is `unzip -p <bundle> <entry> | ffmpeg -f wav -i - -f f32le` on the same entry.
//   bundle_stream_bench --benchmark_filter=/1023   the 1 GiB case
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace {

namespace fs = std::filesystem;
using namespace murrel_quindle_engine;

// The process's peak resident size since the last reset (VmHWM), so each run is measured alone.
long peak_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void put32(std::ofstream& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 16-bit stereo 44.1 kHz silence of `data_bytes` sample bytes.
void write_silent_wav(const fs::path& path, std::uint64_t data_bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, static_cast<std::uint32_t>(36 + data_bytes));
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put32(out, 1 | (2u << 16));
    put32(out, 44100);
    put32(out, 44100 * 4);
    put32(out, 4 | (16u << 16));
    out.write("data", 4);
    put32(out, static_cast<std::uint32_t>(data_bytes));
    const std::vector<char> zeros(1 << 20, 0);
    for (std::uint64_t left = data_bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        out.write(zeros.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

bool make_bundle(const fs::path& dir, const fs::path& wav, const fs::path& murq) {
    const fs::path script = dir / "make.py";
    std::ofstream(script) << R"(import zipfile, sys, hashlib, json
out, wav = sys.argv[1], sys.argv[2]
h = hashlib.sha256(); size = 0
with open(wav, "rb") as f:
    while True:
        b = f.read(1 << 20)
        if not b: break
        h.update(b); size += len(b)
project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
source = {"entry": "assets/source.wav", "originalName": "silence.wav", "mediaType": "audio/wav",
          "sizeBytes": size, "sha256": h.hexdigest()}
manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
            "projectEntry": "project.json", "projectSizeBytes": len(project),
            "projectSha256": hashlib.sha256(project).hexdigest(), "stems": {}, "source": source}
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr("manifest.json", json.dumps(manifest)); z.writestr("project.json", project)
z.write(wav, "assets/source.wav")
)";
    const std::string command = "python3 " + script.string() + " " + murq.string() + " " + wav.string();
    return std::system(command.c_str()) == 0;
}

double seconds_of(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
    fs::path dir, wav, murq;
    double reference_s = 0.0;
    explicit Fixture(std::uint64_t mib) {
        dir = fs::temp_directory_path() / ("mq-stream-bench-" + std::to_string(mib));
        fs::create_directories(dir);
        wav = dir / "silence.wav";
        murq = dir / "silence.murq";
        write_silent_wav(wav, mib * 1048576 - 44);
        ok = make_bundle(dir, wav, murq);
        reference_s = seconds_of("unzip -p " + murq.string() +
                                 " assets/source.wav | ffmpeg -nostdin -loglevel error -f wav -i - -f f32le -y /dev/null");
    }
    ~Fixture() { fs::remove_all(dir); }
    bool ok = false;
};

// The time to take fresh memory for that many floats and write it once: what holding the
// decoded song costs at least (on a virtual machine, first touches of fresh memory are slow).
double touch_seconds(std::size_t samples) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> floats(samples, 0.5f);
    benchmark::DoNotOptimize(floats.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, long before_kb, std::size_t samples, double seconds, double reference) {
    const double floats_mb = static_cast<double>(samples) * 4.0 / 1048576.0;
    state.counters["decoded_floats_mb"] = floats_mb;
    // Measured from the resident size before the run, so the program's own baseline is left out.
    state.counters["extra_peak_mb"] = static_cast<double>(peak_kb() - before_kb) / 1024.0 - floats_mb;
    state.counters["seconds"] = seconds;
    state.counters["reference_s"] = reference;
    state.counters["time_vs_reference"] = reference > 0 ? seconds / reference : 0.0;
    state.counters["touch_floats_s"] = touch_seconds(samples);  // after the peak was read
}

// The open job's reading: check the bundle, stream the source into the decoder with its digest
// checked on the way (one read of the entry), overview.
void BM_OpenBundleWithLargeSource(benchmark::State& state) {
    const Fixture f(static_cast<std::uint64_t>(state.range(0)));
    if (!f.ok) return state.SkipWithError("cannot build the bundle");
    reset_peak();
    const long before = peak_kb();
    std::size_t samples = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto opened = infra::bundle::open_project_file(f.murq.string(), {}, infra::bundle::AssetDigests::while_decoding);
        if (!opened || !opened->bundle) return state.SkipWithError("open failed");
        auto audio = infra::bundle::decode_bundle_audio(*opened->bundle);
        if (!audio) return state.SkipWithError(audio.error().c_str());
        const auto& source = std::get<infra::bundle::BundleAudio>(*audio).source;
        auto buckets = infra::decode::build_waveform_overview(source, infra::decode::waveform_bucket_count(source));
        benchmark::DoNotOptimize(buckets);
        samples = source.samples.size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, before, samples, seconds, f.reference_s);
}
BENCHMARK(BM_OpenBundleWithLargeSource)->Arg(256)->Arg(1023)->Unit(benchmark::kSecond)->Iterations(1);

// The import job's decoding of the same file from disk.
void BM_ImportLargeWav(benchmark::State& state) {
    const Fixture f(static_cast<std::uint64_t>(state.range(0)));
    if (!f.ok) return state.SkipWithError("cannot build the file");
    const double reference = seconds_of("ffmpeg -nostdin -loglevel error -i " + f.wav.string() + " -f f32le -y /dev/null");
    reset_peak();
    const long before = peak_kb();
    std::size_t samples = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto decoded = infra::decode::decode_audio_path(f.wav.string());
        if (!decoded) return state.SkipWithError(decoded.error().c_str());
        samples = decoded->samples.size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, before, samples, seconds, reference);
}
BENCHMARK(BM_ImportLargeWav)->Arg(256)->Arg(1023)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
