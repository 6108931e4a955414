/*
 * Adapts the playback renderer to the worker's factory and block interfaces. The worker calls
 * build_renderer with the stream's details, and the finished renderer is wrapped in
 * RendererBlocks, which passes each block on to render_output_block.
 */
#include "renderer_factory.hpp"

#include "playback-core/buffer_player/player.hpp"

namespace playback_core::buffer_player::player {
namespace {

class RendererBlocks final : public audio_io::BlockRenderer {
public:
    explicit RendererBlocks(std::unique_ptr<Renderer> renderer) noexcept : renderer_(std::move(renderer)) {}
    void render_block(std::span<float> left, std::span<float> right, std::size_t frames) noexcept override {
        // frames must not exceed the size of either span, as first() requires.
        render_output_block(*renderer_, left.first(frames), right.first(frames));
    }

private:
    std::unique_ptr<Renderer> renderer_;
};

class PlaybackRendererFactory final : public audio_io::RendererFactory {
public:
    explicit PlaybackRendererFactory(RendererConfig config) : config_(std::move(config)) {}

    std::expected<std::unique_ptr<audio_io::BlockRenderer>, audio_io::AudioIoError> build_renderer(
        audio_io::StartupNotifier& notifier, const audio_io::OutputStartupInfo& info) override {
        // The config is moved out, so a factory can build one renderer; a second call would start
        // from a moved-from config.
        RendererConfig config = std::move(config_);
        config.output_rate = info.sample_rate;
        // Holds the notifier by reference, so the callback must not be called once the notifier is
        // gone. It returns false when the notice could not be delivered.
        config.startup.notify = [&notifier](ConstructionNotice notice) {
            const auto step = notice == ConstructionNotice::Begun ? audio_io::StartupNotice::FactoryStarted
                                                                  : audio_io::StartupNotice::FactoryFinished;
            return audio_io::notify_output_startup(notifier, step).has_value();
        };
        auto renderer = buffer_player::build_renderer(std::move(config));
        if (!renderer) return std::unexpected(to_audio_io_error(renderer.error()));
        return std::make_unique<RendererBlocks>(std::move(*renderer));
    }

private:
    RendererConfig config_;
};

}  // namespace

std::unique_ptr<audio_io::RendererFactory> playback_renderer_factory(RendererConfig config) {
    return std::make_unique<PlaybackRendererFactory>(std::move(config));
}

}  // namespace playback_core::buffer_player::player
