// Saving and reopening a bundle with ten minutes of stereo stems; peak memory beyond the audio
// handed in is reported as extra_peak_mb.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "codec-core/wav.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"

namespace {

namespace fs = std::filesystem;
using namespace murrel_quindle_engine;

pcm_core::AudioBuffer ten_minutes() {
    const std::size_t frames = 44100 * 600;
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>((i * 7919 % 2000) / 4000.0);
    return b;
}

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_SaveAndReopenTenMinuteBundle(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "mq-bundle-bench";
    fs::create_directories(dir);
    const std::string source = (dir / "source.wav").string();
    // Shared as the session holds them: the save reads these very samples.
    const auto bass = pcm_core::share_audio_buffer(ten_minutes());
    const auto backing = pcm_core::share_audio_buffer(ten_minutes());
    if (!codec_core::export_wav(source, bass.audio())) state.SkipWithError("cannot write the source");
    const auto document = domain::session::session_to_document(infra::decode::build_demo_groove());
    const long before = peak_kb();
    for (auto _ : state) {
        auto saved = infra::bundle::save_project_bundle((dir / "bench.murq").string(), document,
                                                        infra::bundle::BundleMedia{bass, backing, infra::bundle::OnDiskSource{source}});
        if (!saved) state.SkipWithError(saved.error().c_str());
        auto opened = infra::bundle::open_project_file(saved->first);
        if (!opened) state.SkipWithError(opened.error().c_str());
    }
    // What the save and the reopening add on top of the stems the session holds.
    state.counters["extra_peak_mb"] = static_cast<double>(peak_kb() - before) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveAndReopenTenMinuteBundle)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
