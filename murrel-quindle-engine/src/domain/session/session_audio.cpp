/*
 * Builds and updates the audio kept with a session: one source buffer, optional bass and backing
 * stems, an optional playback buffer, a duration and an id. The AudioBuffer overloads wrap their
 * argument as a SharedAudioBuffer and pass it to the overload that does the work. When one buffer
 * serves as both source and playback, source_is_synth is set, and a later replace_audio_revision
 * then swaps both. Revisions and stems show in the id as suffixes behind a "#".
 */
#include "murrel-quindle-engine/domain/session/session_audio.hpp"

#include <cmath>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

// From the handle's length and rate: a sparse lane's silence is never written out for it.
std::uint64_t rounded_duration_ms(const SharedAudioBuffer& buffer) noexcept {
    // A rate of 0 is read as 1 frame per second, so the division stays finite: 3 frames then last
    // 3000 ms. truncated_duration_ms answers 0 in that case.
    const double rate = buffer.sample_rate() == 0 ? 1.0 : static_cast<double>(buffer.sample_rate());
    return note::round_to_u64(static_cast<double>(buffer.frame_count()) / rate * 1000.0);
}

std::uint64_t truncated_duration_ms(const SharedAudioBuffer& buffer) noexcept {
    if (buffer.sample_rate() == 0) return 0;
    // 1000 frames at 48000 Hz are 20.83 ms: 20 here, but 21 from rounded_duration_ms.
    const double ms = std::trunc(static_cast<double>(buffer.frame_count()) / buffer.sample_rate() * 1000.0);
    return note::round_to_u64(ms);  // already whole: only saturates
}

// The synth lane of the notes, held as the parts they sound in.
SharedAudioBuffer notes_lane(const Session& session) {
    return pcm_core::share_sparse_lane(*render_notes_lane(session.notes, session_end_ms(session)));
}

std::string id_before(const std::string& id, std::string_view marker) {
    const auto at = id.find(marker);
    return at == std::string::npos ? id : id.substr(0, at);
}

std::optional<SharedAudioBuffer> share_optional(std::optional<AudioBuffer> buffer) {
    if (!buffer) return std::nullopt;
    return share_audio_buffer(std::move(*buffer));
}

}  // namespace

SessionAudio new_session_audio(std::string audio_id, AudioBuffer source, std::optional<AudioBuffer> bass_stem,
                               std::optional<AudioBuffer> backing_stem) {
    return new_shared_session_audio(std::move(audio_id), share_audio_buffer(std::move(source)),
                                    share_optional(std::move(bass_stem)), share_optional(std::move(backing_stem)));
}

SessionAudio new_shared_session_audio(std::string audio_id, SharedAudioBuffer source,
                                      std::optional<SharedAudioBuffer> bass_stem,
                                      std::optional<SharedAudioBuffer> backing_stem) {
    // Measured first, because source is moved away in the next statement.
    const std::uint64_t duration = rounded_duration_ms(source);
    return SessionAudio{std::move(audio_id), std::move(source), std::move(bass_stem), std::move(backing_stem),
                        std::nullopt, duration, false};
}

SessionAudio new_single_source_audio(std::string audio_id, AudioBuffer buffer) {
    return new_single_source_audio(std::move(audio_id), share_audio_buffer(std::move(buffer)));
}

SessionAudio new_single_source_audio(std::string audio_id, SharedAudioBuffer shared) {
    const std::uint64_t duration = rounded_duration_ms(shared);
    // The same handle fills both the source and the playback slot, so shared is copied and not
    // moved.
    return SessionAudio{std::move(audio_id), shared, std::nullopt, std::nullopt, shared, duration, true};
}

SessionAudio new_tab_synth_session(std::string audio_id, const Session& session) {
    return new_single_source_audio(std::move(audio_id), notes_lane(session));
}

SessionAudio set_playback_audio(SessionAudio audio, AudioBuffer buffer) {
    return set_playback_audio(std::move(audio), share_audio_buffer(std::move(buffer)));
}

SessionAudio set_playback_audio(SessionAudio audio, SharedAudioBuffer buffer) {
    // The duration, the id and source_is_synth stay as they were.
    audio.synth_buffer = std::move(buffer);
    return audio;
}

void replace_audio_revision(SessionAudio& audio, AudioBuffer buffer, std::uint64_t revision) {
    replace_audio_revision(audio, share_audio_buffer(std::move(buffer)), revision);
}

void replace_audio_revision(SessionAudio& audio, SharedAudioBuffer shared, std::uint64_t revision) {
    const std::uint64_t duration = truncated_duration_ms(shared);
    audio.synth_buffer = shared;
    // With a separate source, the new buffer only changes what is played; source and duration
    // stay.
    if (audio.source_is_synth) {
        audio.duration_ms = duration;
        audio.source_buffer = shared;
    }
    // Cuts at the first "#", so suffixes do not pile up: "take#rev2#stems" becomes "take#rev3" for
    // revision 3.
    audio.audio_id = id_before(audio.audio_id, "#") + "#rev" + std::to_string(revision);
}

void rerender_tab_synth(SessionAudio& audio, const Session& session, std::uint64_t revision) {
    replace_audio_revision(audio, notes_lane(session), revision);
}

void attach_session_stems(SessionAudio& audio, SharedAudioBuffer bass_stem, SharedAudioBuffer backing_stem) {
    audio.bass_stem = std::move(bass_stem);
    audio.backing_stem = std::move(backing_stem);
    // A revision suffix survives and a second call adds nothing: "take#rev3" and "take#rev3#stems"
    // both end as "take#rev3#stems".
    audio.audio_id = id_before(audio.audio_id, "#stems") + "#stems";
}


}  // namespace murrel_quindle_engine::domain::session
