/*
 * Builds a renderer from its configuration and holds the helpers that construction shares with
 * later changes to controls, effects and silence. build_renderer announces its start, prepares the
 * tracks, creates a channel for the mix controls and one per effect slot, then applies the silence
 * schedule and the effect settings. Configuration errors collect in one status that keeps the
 * first, so a failing step does not stop the later ones. The consumer ends go into the renderer
 * and the producer ends into the handover, while the shared state and pitch control are held by
 * both. The handover is stored before completion is announced.
 */
#include <algorithm>
#include <utility>

#include "playback-core/buffer_player/renderer.hpp"

namespace playback_core::buffer_player {
namespace {

constexpr std::uint32_t kMinEffectsRate = 8000;
constexpr std::uint32_t kMaxEffectsRate = 384000;
constexpr const char* kStarterGone = "output startup is no longer being awaited";

// True means carry on, so an empty notifier counts as somebody still waiting.
bool notify(const StartupHandoff& startup, ConstructionNotice notice) {
    return !startup.notify || startup.notify(notice);
}

// Records only the first error.
void record(std::optional<PlaybackError>& status, PlaybackError error) {
    if (!status) status = std::move(error);
}

}  // namespace

TrackEffectsSlotError TrackEffectsSlotError::slot_outside(std::uint64_t index, std::uint64_t slot_count) {
    TrackEffectsSlotError e;
    e.kind = Kind::SlotOutside;
    e.index = index;
    e.slot_count = slot_count;
    return e;
}

TrackEffectsSlotError TrackEffectsSlotError::rate_out_of_range(std::uint32_t rate) {
    TrackEffectsSlotError e;
    e.kind = Kind::RateOutOfRange;
    e.rate = rate;
    return e;
}

TrackEffectsSlotError TrackEffectsSlotError::invalid_setting(std::string field) {
    TrackEffectsSlotError e;
    e.kind = Kind::InvalidSetting;
    e.field = std::move(field);
    return e;
}

std::string TrackEffectsSlotError::message() const {
    switch (kind) {
        case Kind::SlotOutside:
            return "track effects index " + std::to_string(index) + " is outside the " + std::to_string(slot_count) +
                   " prepared slots";
        case Kind::RateOutOfRange:
            return "track effects require a sample rate in 8000..=384000 Hz, received " + std::to_string(rate);
        case Kind::InvalidSetting:
            break;
    }
    return "invalid track effects setting: " + field;
}

void send_mix_controls(RendererControls& controls, const controls::MixControls& mix) {
    // The heap copy is made here, on the caller's side, because the audio thread must not
    // allocate.
    sync_core::publish_latest(controls.mix_controls, std::make_unique<controls::MixControls>(mix));
}

std::expected<void, TrackEffectsSlotError> apply_track_effects_settings(
    std::vector<std::optional<fx_core::TrackEffects>>& slots, std::uint32_t output_rate, std::size_t index,
    const fx_core::TrackEffectsSettings& settings) {
    // Both bounds are accepted: 8000 and 384000 pass, 7999 does not. The rate is checked before
    // the index, so a call with both wrong reports the rate.
    if (output_rate < kMinEffectsRate || output_rate > kMaxEffectsRate) {
        return std::unexpected(TrackEffectsSlotError::rate_out_of_range(output_rate));
    }
    if (index >= slots.size()) {
        return std::unexpected(TrackEffectsSlotError::slot_outside(index, slots.size()));
    }
    auto chain = fx_core::configure_track_effects(static_cast<float>(output_rate), settings);
    if (!chain) {
        return std::unexpected(TrackEffectsSlotError::invalid_setting(std::string(chain.error().field)));
    }
    // The slot is replaced only after the new chain was configured, so a failed call leaves the
    // old chain in place.
    slots[index] = std::move(*chain);
    return {};
}

std::expected<void, silence_schedule::admission::SilenceScheduleError> admit_silence_schedule(
    Renderer& renderer, const silence_schedule::admission::TrackSilenceSchedule& schedule) {
    // The gates are passed by reference, so a successful admission changes the renderer's own
    // gates.
    return silence_schedule::admission::admit_silence_gates(
        {renderer.first_render_begun, renderer.output_rate, renderer.tracks, renderer.gates}, schedule);
}

std::expected<std::unique_ptr<Renderer>, PlaybackError> build_renderer(RendererConfig config) {
    // Asked before the tracks are built, so no resampling is done for a starter that has gone.
    if (!notify(config.startup, ConstructionNotice::Begun)) {
        return std::unexpected(PlaybackError::stream(kStarterGone));
    }
    const std::uint32_t rate = config.output_rate;
    std::optional<PlaybackError> status;

    std::vector<PlayerTrack> tracks;
    if (auto built = player_track::source::build_player_tracks(std::move(config.tracks), rate)) {
        tracks = std::move(*built);
    } else {
        // The tracks built before the failing item are kept, so a renderer can still be made from
        // them.
        tracks = std::move(built.error().built);
        record(status, std::move(built.error().error));
    }

    std::uint64_t project_length = 0;
    for (const PlayerTrack& track : tracks) project_length = std::max(project_length, player_track::track_frames(track));
    const std::uint64_t last_frame = project_length > 0 ? project_length - 1 : 0;
    // The start is held to the last frame of the longest track: with 1000 frames, a request for
    // 5000 starts at 999. Without frames it is 0.
    const std::uint64_t position = std::min(config.initial_position, last_frame);

    mixing::MixState mix = mixing::init_mix_state(rate, tracks.size(), config.initial_controls);
    auto [mix_producer, mix_consumer] = sync_core::new_latest_slot<controls::MixControls>(kControlRingCapacity);

    // With 70 tracks there are 64 slots, so a settings entry at index 64 or above is recorded as
    // an error below.
    const std::size_t slot_count = std::min(tracks.size(), kMaxEffectSlots);
    std::vector<std::optional<fx_core::TrackEffects>> slots(slot_count);
    RendererControls producers{{}, std::move(mix_producer)};
    std::vector<sync_core::LatestConsumer<fx_core::TrackEffectsSettings>> settings_consumers;
    producers.effect_settings.reserve(slot_count);
    settings_consumers.reserve(slot_count);
    for (std::size_t i = 0; i < slot_count; ++i) {
        // If the default chain cannot be configured, the slot stays empty. Its channel is still
        // made, which keeps slot, producer and consumer i matched.
        if (auto chain = fx_core::configure_track_effects(static_cast<float>(rate), fx_core::TrackEffectsSettings{})) {
            slots[i] = std::move(*chain);
        }
        auto [p, c] = sync_core::new_latest_slot<fx_core::TrackEffectsSettings>(kControlRingCapacity);
        producers.effect_settings.push_back(std::move(p));
        settings_consumers.push_back(std::move(c));
    }

    auto shared_state = std::make_shared<shared::PlaybackSharedState>();
    shared_state->published_position.store(position);
    shared_state->active.store(config.initial_controls.playing ? 1 : 0);

    std::vector<silence::gates::SilenceGate> gates(tracks.size());
    if (config.silence_schedule) {
        // The renderer does not exist yet, so the first-render flag is given as false and the
        // local gates, already one per track, are filled directly.
        auto admitted = silence_schedule::admission::admit_silence_gates({false, rate, tracks, gates},
                                                                         *config.silence_schedule);
        if (!admitted) record(status, PlaybackError::invalid_input(admitted.error().message()));
    }
    for (std::size_t i = 0; i < config.track_effects.size(); ++i) {
        auto applied = apply_track_effects_settings(slots, rate, i, config.track_effects[i]);
        if (!applied) record(status, PlaybackError::invalid_input(applied.error().message()));
    }
    // This must follow every step that can record an error and precede the move of the mix into
    // the renderer. Only the playing flag differs from the initial controls.
    if (status) {
        controls::MixControls paused = config.initial_controls;
        paused.playing = false;
        mixing::apply_mix_controls(mix, paused);
    }

    auto pitch_control = std::make_shared<shared::PitchControl>();
    // The values follow the member order of Renderer; the two false values are first_render_begun
    // and ended.
    auto renderer = std::make_unique<Renderer>(Renderer{
        std::move(mix),
        std::move(tracks),
        std::move(slots),
        std::move(settings_consumers),
        std::move(gates),
        std::move(mix_consumer),
        shared_state,
        static_cast<double>(position),
        project_length,
        rate,
        false,
        false,
        fx_core::new_pitch_shifter(static_cast<float>(rate)),
        fx_core::new_pitch_shifter(static_cast<float>(rate)),
        pitch_control,
    });

    // The guard's scope ends before the notification, so a starter woken by it does not find the
    // lock held here.
    if (config.startup.report_slot) {
        std::lock_guard guard(config.startup.report_slot->lock);
        config.startup.report_slot->report =
            RendererHandover{std::move(producers), std::move(status), shared_state, project_length, pitch_control};
    }
    // If nobody waits any more, the finished renderer is destroyed on return.
    if (!notify(config.startup, ConstructionNotice::Complete)) {
        return std::unexpected(PlaybackError::stream(kStarterGone));
    }
    return renderer;
}

}  // namespace playback_core::buffer_player
