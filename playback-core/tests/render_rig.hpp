#pragma once

#include <memory>
#include <vector>

#include "playback-core/buffer_player/renderer.hpp"
#include "playback-core/buffer_player/rendering/studio.hpp"

// A renderer built from ready frames at 48 kHz, with the hand-over taken as the starter would.
struct RenderRig {
    static constexpr std::uint32_t kRate = 48000;

    // A track whose sample at frame f is f / 1000, so the output shows the read position.
    static playback_core::PreparedFrames ramp_track(std::size_t frames) {
        playback_core::PreparedFrames t;
        for (std::size_t f = 0; f < frames; ++f) t.left.push_back(static_cast<float>(f) / 1000.0f);
        t.right = t.left;
        return t;
    }
    static playback_core::PreparedFrames constant_track(std::size_t frames, float value) {
        return {std::vector<float>(frames, value), std::vector<float>(frames, value), std::nullopt};
    }
    // Playing, no edge fades, the given end behaviour.
    static playback_core::MixControls playing(playback_core::EndBehaviorKind end = playback_core::EndBehaviorKind::Stop) {
        playback_core::MixControls c;
        c.playing = true;
        c.ramp_seconds = 0.0f;
        c.end_behavior.kind = end;
        return c;
    }

    explicit RenderRig(std::vector<playback_core::PreparedFrames> tracks, playback_core::MixControls initial,
                       std::uint64_t start = 0, std::uint32_t rate = kRate) {
        playback_core::RendererConfig config;
        config.initial_controls = std::move(initial);
        config.tracks = playback_core::PreparedFramesList{std::move(tracks)};
        config.initial_position = start;
        config.output_rate = rate;
        config.startup.report_slot = slot;
        build(std::move(config));
    }
    explicit RenderRig(playback_core::RendererConfig config) {
        config.startup.report_slot = slot;
        build(std::move(config));
    }

    void build(playback_core::RendererConfig config) {
        auto built = playback_core::build_renderer(std::move(config));
        if (!built) throw std::runtime_error(built.error().message());
        renderer = std::move(*built);
        handover = std::move(slot->report);
    }

    void send(const playback_core::MixControls& c) { playback_core::send_mix_controls(handover->controls, c); }
    void seek(std::uint64_t frame) { playback_core::request_seek(*handover->shared_state, frame); }

    // The left channel of n frames of the studio mix (no pitch shifters).
    std::vector<float> render(std::size_t n) {
        std::vector<float> left(n), right(n);
        playback_core::render_studio(*renderer, left, right);
        return left;
    }
    // The read positions behind n frames of a ramp track at unity gain.
    std::vector<double> positions(std::size_t n) {
        std::vector<double> out;
        for (float x : render(n)) out.push_back(static_cast<double>(x) * 1000.0);
        return out;
    }
    std::uint64_t published() const { return handover->shared_state->published_position.load(); }
    bool finished() const { return handover->shared_state->finished.load() == 1; }
    bool active() const { return handover->shared_state->active.load() == 1; }

    std::shared_ptr<playback_core::FactoryReportSlot> slot = std::make_shared<playback_core::FactoryReportSlot>();
    std::unique_ptr<playback_core::Renderer> renderer;
    std::optional<playback_core::RendererHandover> handover;
};
