#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fx-core/chain/track_effects.hpp"
#include "fx-core/stretch/vocoder.hpp"
#include "playback-core/buffer_player/mix_controls.hpp"
#include "playback-core/buffer_player/mixing/mix_state.hpp"
#include "playback-core/buffer_player/shared_state.hpp"
#include "playback-core/buffer_player/silence/gates.hpp"
#include "playback-core/buffer_player/silence_schedule/admission.hpp"
#include "playback-core/playback_error.hpp"
#include "playback-core/player_track/player_track.hpp"
#include "playback-core/player_track/track_source.hpp"
#include "sync-core/channel/spsc/latest_slot.hpp"

namespace playback_core::buffer_player {

inline constexpr std::size_t kMaxEffectSlots = 64;
inline constexpr std::uint64_t kControlRingCapacity = 8;

// The control side's ends of the renderer's channels.
struct RendererControls {
    std::vector<sync_core::LatestProducer<fx_core::TrackEffectsSettings>> effect_settings;
    sync_core::LatestProducer<controls::MixControls> mix_controls;
};

// Copies the record to the heap and hands it to the renderer for its next block.
void send_mix_controls(RendererControls& controls, const controls::MixControls& mix);

// What construction hands the starting thread once the renderer exists.
struct RendererHandover {
    RendererControls controls;
    std::optional<PlaybackError> status;  // the first configuration error, if any
    std::shared_ptr<shared::PlaybackSharedState> shared_state;
    std::uint64_t project_length = 0;
    std::shared_ptr<shared::PitchControl> pitch_control;
};

// Written by the building thread, taken by the starter after the stream is ready.
struct FactoryReportSlot {
    std::mutex lock;
    std::optional<RendererHandover> report;
};

enum class ConstructionNotice { Begun, Complete };

// How construction talks to whoever waits for it. The notifier answers false when nobody
// waits any more; an empty notifier means construction is not being watched.
struct StartupHandoff {
    std::shared_ptr<FactoryReportSlot> report_slot;
    std::function<bool(ConstructionNotice)> notify;
};

struct RendererConfig {
    controls::MixControls initial_controls;
    player_track::source::TrackSource tracks;
    std::vector<fx_core::TrackEffectsSettings> track_effects;  // entry i configures track i
    std::optional<silence_schedule::admission::TrackSilenceSchedule> silence_schedule;
    StartupHandoff startup;
    std::uint64_t initial_position = 0;
    std::uint32_t output_rate = 48000;  // the stream's sample rate
};

// Settings that cannot be applied to an effect slot.
struct TrackEffectsSlotError {
    enum class Kind { SlotOutside, RateOutOfRange, InvalidSetting };
    Kind kind = Kind::InvalidSetting;
    std::uint64_t index = 0;       // SlotOutside
    std::uint64_t slot_count = 0;  // SlotOutside
    std::uint32_t rate = 0;        // RateOutOfRange
    std::string field;             // InvalidSetting: the settings field that failed

    static TrackEffectsSlotError slot_outside(std::uint64_t index, std::uint64_t slot_count);
    static TrackEffectsSlotError rate_out_of_range(std::uint32_t rate);
    static TrackEffectsSlotError invalid_setting(std::string field);
    std::string message() const;
};

// Owned by the audio callback; everything on it is touched by the audio thread only, apart
// from construction before the stream starts.
struct Renderer {
    mixing::MixState mix;
    std::vector<player_track::PlayerTrack> tracks;
    std::vector<std::optional<fx_core::TrackEffects>> effect_slots;  // the first 64 tracks; empty = none
    std::vector<sync_core::LatestConsumer<fx_core::TrackEffectsSettings>> effect_settings;
    std::vector<silence::gates::SilenceGate> gates;  // one per track
    sync_core::LatestConsumer<controls::MixControls> mix_controls;
    std::shared_ptr<shared::PlaybackSharedState> shared_state;
    double position = 0.0;  // track frames at the output rate
    std::uint64_t project_length = 0;
    std::uint32_t output_rate = 0;
    bool first_render_begun = false;
    bool ended = false;
    fx_core::PitchShifter left_shifter;
    fx_core::PitchShifter right_shifter;
    std::shared_ptr<shared::PitchControl> pitch_control;
};

// Built on the output worker thread; configuration errors do not stop it (the renderer then
// starts paused and the first error goes to the starter). Fails only when the starter no
// longer waits.
std::expected<std::unique_ptr<Renderer>, PlaybackError> build_renderer(RendererConfig config);

// Before the first render only.
std::expected<void, silence_schedule::admission::SilenceScheduleError> admit_silence_schedule(
    Renderer& renderer, const silence_schedule::admission::TrackSilenceSchedule& schedule);

// Rebuilds slot i from the settings.
std::expected<void, TrackEffectsSlotError> apply_track_effects_settings(
    std::vector<std::optional<fx_core::TrackEffects>>& slots, std::uint32_t output_rate, std::size_t index,
    const fx_core::TrackEffectsSettings& settings);

// One block: the studio mix at the current speed, then the pitch shifters. Audio thread;
// never waits, allocates or frees.
void render_output_block(Renderer& renderer, std::span<float> left, std::span<float> right) noexcept;

}  // namespace playback_core::buffer_player

namespace playback_core {
using buffer_player::admit_silence_schedule;
using buffer_player::apply_track_effects_settings;
using buffer_player::build_renderer;
using buffer_player::ConstructionNotice;
using buffer_player::FactoryReportSlot;
using buffer_player::render_output_block;
using buffer_player::Renderer;
using buffer_player::RendererConfig;
using buffer_player::RendererControls;
using buffer_player::RendererHandover;
using buffer_player::send_mix_controls;
using buffer_player::StartupHandoff;
using buffer_player::TrackEffectsSlotError;
}  // namespace playback_core
