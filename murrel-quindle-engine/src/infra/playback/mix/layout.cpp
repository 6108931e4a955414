/*
 * Decides which buffers of a session play together and builds them as lanes. The order of the
 * lanes is a contract: relative_lane_gains lists its gains in the same order for each layout, so
 * the two must change together.
 */
#include "murrel-quindle-engine/infra/playback/mix/layout.hpp"

namespace murrel_quindle_engine::infra::playback::mix {

PlaybackLayout choose_playback_layout(const domain::session::SessionAudio& audio) noexcept {
    const bool synth = audio.synth_buffer.has_value();
    // A synth source wins over stems, even if both stems are there.
    if (audio.source_is_synth && synth) return PlaybackLayout::SynthOnly;
    // Both stems are needed; with just one, the source is played instead.
    if (audio.bass_stem && audio.backing_stem) {
        return synth ? PlaybackLayout::BassAccompanimentSynth : PlaybackLayout::BassAccompaniment;
    }
    return synth ? PlaybackLayout::SourceSynth : PlaybackLayout::SourceOnly;
}

std::vector<PlaybackTrack> build_playback_tracks(const domain::session::SessionAudio& audio, PlaybackLayout layout) {
    const auto named = [](const char* name, const std::optional<pcm_core::SharedAudioBuffer>& buffer) {
        // The buffer is dereferenced unchecked, so the layout must come from
        // choose_playback_layout for this same audio.
        return PlaybackTrack{std::string(name), *buffer};
    };
    const PlaybackTrack source{std::nullopt, audio.source_buffer};
    switch (layout) {
        case PlaybackLayout::BassAccompanimentSynth:
            return {named("bass", audio.bass_stem), named("accompaniment", audio.backing_stem),
                    named("synth", audio.synth_buffer)};
        case PlaybackLayout::BassAccompaniment:
            return {named("bass", audio.bass_stem), named("accompaniment", audio.backing_stem)};
        case PlaybackLayout::SourceSynth: return {source, named("synth", audio.synth_buffer)};
        case PlaybackLayout::SynthOnly: return {named("synth", audio.synth_buffer)};
        // Leaves the switch for the shared return of the source alone.
        case PlaybackLayout::SourceOnly: break;
    }
    return {source};
}

}  // namespace murrel_quindle_engine::infra::playback::mix
