/*
 * Gets a cue from a shared sample buffer to the mixer that plays it, and hands the sending half of
 * that mixer to whoever asked for it. open_cue_output turns the buffer into a track, and
 * publish_cue boxes the track and passes it to the producer. The factory makes output and mixer as
 * a pair once the rate is known and leaves the output in the channel, from which take_cue_output
 * removes it.
 */
#include "playback-core/cue/cue.hpp"
#include "playback-core/player_track/track_source.hpp"

namespace playback_core::cue {

std::expected<void, PlaybackError> publish_cue(CueOutput& output, player_track::PlayerTrack track) {
    // publish frees what the mixer returned, and refuses (freeing the box) once it is gone.
    if (!output.producer.publish(std::make_unique<player_track::PlayerTrack>(std::move(track)))) {
        return std::unexpected(PlaybackError::stream("the cue output has closed"));
    }
    return {};
}

std::expected<void, PlaybackError> open_cue_output(CueOutput& output, pcm_core::SharedAudioBuffer buffer) {
    // Compared before a track is built, so a cue is refused rather than resampled: a 44100 Hz
    // buffer on a 48000 Hz output ends here.
    if (buffer.audio().sample_rate != output.output_sample_rate) {
        return std::unexpected(PlaybackError::invalid_input("cue rate differs from the output"));
    }
    auto track = player_track::source::build_shared_track(std::nullopt, std::move(buffer), output.output_sample_rate);
    if (!track) return std::unexpected(std::move(track.error()));
    return publish_cue(output, std::move(*track));
}

std::optional<CueOutput> take_cue_output(CueOutputChannel& channel) {
    std::lock_guard guard(channel.lock);
    // The exchange leaves the channel empty, so a second call gets nullopt.
    return std::exchange(channel.output, std::nullopt);
}

namespace {

class CueMixerFactory final : public audio_io::RendererFactory {
public:
    explicit CueMixerFactory(std::weak_ptr<CueOutputChannel> requester) : requester_(std::move(requester)) {}

    std::expected<std::unique_ptr<audio_io::BlockRenderer>, audio_io::AudioIoError> build_renderer(
        audio_io::StartupNotifier& notifier, const audio_io::OutputStartupInfo& info) override {
        if (auto n = audio_io::notify_output_startup(notifier, audio_io::StartupNotice::FactoryStarted); !n) {
            return std::unexpected(n.error());
        }
        auto [output, mixer] = new_cue_mixer(info.sample_rate);
        // A requester that has gone leaves no channel to fill; the output is then dropped on
        // return and the mixer still handed back.
        if (auto channel = requester_.lock()) {
            std::lock_guard guard(channel->lock);
            channel->output = std::move(output);
        }
        if (auto n = audio_io::notify_output_startup(notifier, audio_io::StartupNotice::FactoryFinished); !n) {
            return std::unexpected(n.error());
        }
        return std::move(mixer);
    }

private:
    std::weak_ptr<CueOutputChannel> requester_;
};

}  // namespace

std::unique_ptr<audio_io::RendererFactory> cue_mixer_factory(std::weak_ptr<CueOutputChannel> requester) {
    return std::make_unique<CueMixerFactory>(std::move(requester));
}

}  // namespace playback_core::cue
