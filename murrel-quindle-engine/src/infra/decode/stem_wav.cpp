#include <cstring>

#include "base-core/atomic_file.hpp"
#include "base-core/os_error_text.hpp"
#include "codec-core/wav.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace murrel_quindle_engine::infra::decode {
namespace {

// A killed export can leave the finished file under its temporary name, just before its rename.
constexpr base_core::file::TemporaryNamePattern stem_wav_temporaries[] = {
    {".murrel-wav-", base_core::file::TemporaryNamePattern::Random::six_characters, ".wav"},
};

}  // namespace

std::expected<void, std::string> write_stem_wav(const std::string& target, const pcm_core::AudioBuffer& buffer) {
    using base_core::file::FileStage;
    // Unnamed while the encoder fills it, so a killed export leaves nothing; only the finished
    // file gets its ".murrel-wav-XXXXXX.wav" name and is moved onto the target.
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    base_core::file::remove_stale_temporaries(folder.empty() ? "." : folder, stem_wav_temporaries);
    auto staged = base_core::file::AtomicFile::create_unnamed(target, ".murrel-wav-", ".wav");
    if (!staged) return std::unexpected("Failed to stage WAV export: " + base_core::file::plain_cause(staged.error()));
    if (auto encoded = codec_core::write_wav(*staged, buffer); !encoded) {
        return std::unexpected("Failed to encode WAV: " + codec_core::describe_codec_cause(encoded.error()));
    }
    if (auto published = staged->commit(); !published) {
        const auto& e = published.error();
        if (e.stage == FileStage::replace) {
            return std::unexpected("Failed to publish WAV '" + target + "': " + base_core::file::plain_cause(e));
        }
        if (e.stage == FileStage::sync_folder) return {};  // in place; only the folder's flush failed
        return std::unexpected(base_core::file::plain_cause(e));
    }
    return {};
}

}  // namespace murrel_quindle_engine::infra::decode
