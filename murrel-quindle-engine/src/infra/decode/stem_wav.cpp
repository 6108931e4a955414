#include <cstring>

#include "base-core/atomic_file.hpp"
#include "codec-core/wav.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace murrel_quindle_engine::infra::decode {
namespace {

constexpr int kNameAttempts = 65536;

std::string system_text(int error_number) { return std::strerror(error_number); }

}  // namespace

std::expected<void, std::string> write_stem_wav(const std::string& target, const pcm_core::AudioBuffer& buffer) {
    using base_core::file::FileStage;
    // The staged name is ours from the exclusive create on; the encoder then fills it in place
    // of the empty file, and only the finished file is moved onto the target.
    auto staged = base_core::file::AtomicFile::create(target, ".murrel-wav-", ".wav", kNameAttempts);
    if (!staged) return std::unexpected("Failed to stage WAV export: " + system_text(staged.error().error_number));
    if (auto encoded = codec_core::export_wav(staged->temporary_path().string(), buffer); !encoded) {
        return std::unexpected("Failed to encode WAV: " + codec_core::describe_codec_error(encoded.error()));
    }
    if (auto published = staged->commit(); !published) {
        const auto& e = published.error();
        if (e.stage == FileStage::replace) {
            return std::unexpected("Failed to publish WAV '" + target + "': " + system_text(e.error_number));
        }
        return std::unexpected(system_text(e.error_number));
    }
    return {};
}

}  // namespace murrel_quindle_engine::infra::decode
