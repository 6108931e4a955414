/*
 * Starts playback on an output worker and ties its lifetime to a PlayerHandle. start_playback
 * hands the tracks and controls to a renderer factory, spawns the worker, then reads what the
 * factory left in a shared report slot. A good report becomes a handle that owns the worker and
 * the renderer's controls; a bad one stops the worker and returns the error.
 */
#include "playback-core/buffer_player/player.hpp"

#include <mutex>
#include <utility>

#include "renderer_factory.hpp"

namespace playback_core::buffer_player::player {

// The generic visitor needs a PlaybackError conversion for each audio error kind, so a kind
// without one fails to compile.
PlaybackError from_audio_io_error(const audio_io::AudioIoError& error) {
    return std::visit([](const auto& e) { return PlaybackError{e}; }, error.value);
}

// Device, stream and start-timeout errors cross over unchanged. Other kinds become a stream error
// that keeps just their message text.
audio_io::AudioIoError to_audio_io_error(const PlaybackError& error) {
    if (const auto* e = std::get_if<PlaybackError::Device>(&error.value)) return {*e};
    if (const auto* e = std::get_if<PlaybackError::Stream>(&error.value)) return {*e};
    if (const auto* e = std::get_if<PlaybackError::StartTimeout>(&error.value)) return {*e};
    return audio_io::AudioIoError::stream(error.message());
}

PlayerHandle::PlayerHandle(audio_io::OutputWorker worker, RendererControls controls,
                           std::shared_ptr<shared::PlaybackSharedState> state,
                           std::shared_ptr<shared::PitchControl> pitch) noexcept
    : output_worker(std::move(worker)),
      renderer_controls(std::move(controls)),
      shared_state(std::move(state)),
      pitch_control(std::move(pitch)) {}

PlayerHandle& PlayerHandle::operator=(PlayerHandle&& other) noexcept {
    if (this != &other) {
        // The stream held so far must stop before its controls and shared state are replaced
        // below.
        audio_io::stop_output_worker(output_worker);
        output_worker = std::move(other.output_worker);
        renderer_controls = std::move(other.renderer_controls);
        shared_state = std::move(other.shared_state);
        pitch_control = std::move(other.pitch_control);
    }
    return *this;
}

// The stream goes first; the members then release the controls, state and pitch control.
PlayerHandle::~PlayerHandle() { audio_io::stop_output_worker(output_worker); }

// Taking the handle by value ends its life here. Its destructor stops the same worker again, so
// stop_output_worker has to accept a repeated call.
void stop_player(PlayerHandle handle) noexcept { audio_io::stop_output_worker(handle.output_worker); }

std::expected<PlayerHandle, PlaybackError> start_playback(audio_io::OutputConfig config,
                                                          player_track::source::TrackSource tracks,
                                                          controls::MixControls initial_controls,
                                                          std::uint64_t start_position) {
    if (player_track::source::track_source_size(tracks) == 0) {
        return std::unexpected(PlaybackError::invalid_input("playback needs at least one track"));
    }
    // Shared between this function and the factory's config, so the report can still be read after
    // the config has moved away.
    auto slot = std::make_shared<FactoryReportSlot>();
    RendererConfig renderer_config;
    renderer_config.initial_controls = std::move(initial_controls);
    renderer_config.tracks = std::move(tracks);
    renderer_config.startup.report_slot = slot;
    renderer_config.initial_position = start_position;

    auto worker = audio_io::spawn_output_worker(std::move(config), playback_renderer_factory(std::move(renderer_config)));
    if (!worker) return std::unexpected(from_audio_io_error(worker.error()));

    std::optional<RendererHandover> report;
    {
        // The renderer is built on the worker, so the slot is read under its lock. The exchange
        // leaves the slot empty.
        std::lock_guard guard(slot->lock);
        report = std::exchange(slot->report, std::nullopt);
    }
    // The device is released before the failure is returned.
    auto fail = [&](PlaybackError error) {
        audio_io::stop_output_worker(*worker);
        return std::unexpected(std::move(error));
    };
    if (!report) return fail(PlaybackError::stream("playback renderer factory never reported back"));
    // A build error is checked before the length, so it is returned as itself and not as an empty
    // project.
    if (report->status) return fail(std::move(*report->status));
    if (report->project_length == 0) {
        return fail(PlaybackError::invalid_input("the playback tracks contained no playable samples"));
    }
    if (!report->pitch_control) return fail(PlaybackError::stream("pitch-shift control never reported back"));
    return PlayerHandle(std::move(*worker), std::move(report->controls), std::move(report->shared_state),
                        std::move(report->pitch_control));
}

}  // namespace playback_core::buffer_player::player
