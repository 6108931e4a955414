#include <cstring>

#include "base-core/atomic_file.hpp"
#include "codec-core/wav.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace murrel_quindle_engine::infra::decode {
namespace {

std::string system_text(int error_number) { return std::strerror(error_number); }

}  // namespace

std::expected<void, std::string> write_stem_wav(const std::string& target, const pcm_core::AudioBuffer& buffer) {
    using base_core::file::FileStage;
    // Unnamed while the encoder fills it, so a killed export leaves nothing; only the finished
    // file gets its ".murrel-wav-XXXXXX.wav" name and is moved onto the target.
    auto staged = base_core::file::AtomicFile::create_unnamed(target, ".murrel-wav-", ".wav");
    if (!staged) return std::unexpected("Failed to stage WAV export: " + system_text(staged.error().error_number));
    if (auto encoded = codec_core::write_wav(*staged, buffer); !encoded) {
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
