/*
 * Drives playback through a state that is idle, active or ended. The entry points first refresh
 * that state, which turns a player that has finished by itself into an ended one, and then act on
 * what they find. Session settings go to the renderer as published controls and positions go as
 * seek requests; the position comes back through the renderer's frame counter and is converted to
 * milliseconds for the snapshots. The playhead ticker is switched on and off along with playback.
 */
#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"

#include <algorithm>
#include <system_error>

#include "murrel-quindle-engine/infra/playback/mix/mix_controls.hpp"
#include "playback-core/buffer_player/mixing/mix_state.hpp"

namespace murrel_quindle_engine::infra::playback::mix {
namespace {

using domain::session::Session;
using domain::session::SessionAudio;

// The rate the first controls are built for: the real one exists only once the output runs.
constexpr std::uint32_t kProvisionalRate = 44100;

std::uint64_t frame_counter(const ActivePlayback& a) noexcept { return a.player.shared_state->published_position.load(); }

PlaybackSnapshot snapshot_of(std::uint64_t position_ms, PlaybackStatus status, const Session& session,
                             std::optional<std::uint64_t> end_ms = std::nullopt) {
    // An end passed in only replaces the reported end; the remaining settings are read from the
    // session as it is now.
    return PlaybackSnapshot{position_ms,          end_ms ? *end_ms : domain::session::session_end_ms(session), session.speed,
                            session.pitch_shift, session.master_volume, static_cast<std::uint8_t>(status)};
}

// Until the renderer has taken a seek, the counter still shows where it was and the target
// stands in for it.
PlaybackSnapshot active_snapshot(ActivePlayback& a, const Session& session,
                                 std::optional<std::uint64_t> end_ms = std::nullopt) {
    std::uint64_t frames = frame_counter(a);
    if (a.pending_seek) {
        const PendingSeek seek = *a.pending_seek;
        // With the counter at 48000 when a seek to 96000 was requested, snapshots report 96000
        // until the counter leaves 48000. A seek to the frame already reached has nothing to wait
        // for and is dropped at once.
        if (frames == seek.counter_at_request && frames != seek.target_frame) {
            frames = seek.target_frame;
        } else {
            a.pending_seek.reset();
        }
    }
    // The renderer can finish after the last refresh, so the flag is read again; the snapshot then
    // says paused although the state is still active.
    const bool playing = a.playing && a.player.shared_state->finished.load() == 0;
    return snapshot_of(std::min(frames_to_ms(frames, a.output_rate), a.end_ms),
                       playing ? PlaybackStatus::Playing : PlaybackStatus::Paused, session, end_ms);
}

PlaybackSnapshot state_snapshot(PlaybackController& c, const Session& session,
                                std::optional<std::uint64_t> end_ms = std::nullopt) {
    if (auto* a = std::get_if<ActivePlayback>(&c.state)) return active_snapshot(*a, session, end_ms);
    if (const auto* e = std::get_if<EndedPlayback>(&c.state)) {
        return snapshot_of(e->position_ms, PlaybackStatus::Paused, session, end_ms);
    }
    return snapshot_of(0, PlaybackStatus::Paused, session, end_ms);
}

void set_ticker(PlaybackController& c, bool active) {
    // The ticker is missing before ensure_playhead_ticker has run or when its thread could not be
    // started.
    if (c.ticker) set_playhead_active(*c.ticker, active);
}

void seek_to(ActivePlayback& a, std::uint64_t position_ms) {
    const std::uint64_t target = ms_to_frames(std::min(position_ms, a.end_ms), a.output_rate);
    // The counter is read before the seek is sent; read afterwards, it might already show the new
    // position and the change would go unnoticed.
    a.pending_seek = PendingSeek{target, frame_counter(a)};
    playback_core::request_seek(*a.player.shared_state, target);
}

void publish_controls(ActivePlayback& a, const Session& session) {
    // The effective pitch depends on the speed as well as on the pitch shift, so it is sent again
    // with each publish, through a control separate from the mix controls.
    playback_core::set_pitch_control(*a.pitch_control,
                                     playback_core::effective_pitch_shift(session.pitch_shift, session.speed));
    playback_core::send_mix_controls(a.player.renderer_controls,
                                     build_mix_controls(session, a.layout, a.output_rate, a.playing));
}

// The rate of the first lane the layout plays: the song, or the bass stem when the stems
// play. A lane at the output's rate is read in place, any other is resampled into a whole-song
// copy that lives as long as the player; the stems come at the separation's own rate, so
// asking for the song's (48 kHz, say) made such copies of both stems.
std::uint32_t preferred_rate(const std::vector<playback_core::PlaybackTrack>& tracks, const SessionAudio& audio) {
    if (!tracks.empty())
        if (const std::uint32_t rate = tracks.front().handle.sample_rate(); rate != 0) return rate;
    // Reached when there are no lanes or the first one reports a rate of zero.
    return audio.source_buffer.sample_rate();
}

// Builds the player with provisional controls that are not playing. The caller has to publish the
// controls again, since only then do the loop bounds match the real output rate and playback
// begin.
std::expected<ActivePlayback, std::string> start_player(const PlaybackController& c, const SessionAudio& audio,
                                                        const Session& session, PlaybackLayout layout) {
    std::vector<playback_core::PlaybackTrack> tracks = build_playback_tracks(audio, layout);
    audio_io::OutputConfig config;
    config.host = c.output_host;
    if (const std::uint32_t rate = preferred_rate(tracks, audio); rate != 0) {
        config.preferred_sample_rate = rate;
    }
    config.buffer_frames = kPlaybackBufferFrames;
    config.promote = true;
    auto player = playback_core::start_playback(std::move(config), playback_core::SharedHandles{std::move(tracks)},
                                                build_mix_controls(session, layout, kProvisionalRate, false), 0);
    if (!player) return std::unexpected(describe_playback_error(player.error()));
    // The rate and the pitch control are read out before the player is moved into the result.
    const std::uint32_t rate = player->output_worker.info.sample_rate;
    auto pitch = player->pitch_control;
    // The end is the later of the session's end and the audio's length: 180000 ms and 182500 ms
    // give 182500. The state is already marked as playing here, ahead of the renderer, which
    // learns of it from the caller's publish.
    return ActivePlayback{std::nullopt,
                          std::move(*player),
                          audio.audio_id,
                          std::move(pitch),
                          std::max(domain::session::session_end_ms(session), audio.duration_ms),
                          rate,
                          true,
                          layout};
}

}  // namespace

void refresh_playback_state(PlaybackController& c) {
    auto* a = std::get_if<ActivePlayback>(&c.state);
    if (a == nullptr || a->player.shared_state->finished.load() == 0) return;
    // The values are copied first, because a points into c.state and dangles once that is
    // assigned.
    const EndedPlayback ended{std::min(a->end_ms, frames_to_ms(frame_counter(*a), a->output_rate)), a->end_ms};
    set_ticker(c, false);
    c.state = ended;  // releases the player, which stops its output
}

// Resumes the current player if it already has this audio in this layout, and otherwise replaces
// it. The start position comes from the session, not from the player or from an ended state.
std::expected<PlaybackSnapshot, std::string> play_session(PlaybackController& c, const SessionAudio& audio,
                                                          const Session& session) {
    refresh_playback_state(c);
    const std::uint64_t start = playback_start_position(session);
    const PlaybackLayout layout = choose_playback_layout(audio);
    if (auto* a = std::get_if<ActivePlayback>(&c.state); a && a->source_key == audio.audio_id && a->layout == layout) {
        // A player that is already playing is left alone, so calling this twice neither restarts
        // nor seeks it.
        if (!a->playing) {
            seek_to(*a, start);
            a->playing = true;
            publish_controls(*a, session);
        }
        set_ticker(c, true);
        return active_snapshot(*a, session);
    }
    // The old output is released before the new one is opened. If opening fails, no player is
    // active and the ticker stays off.
    stop_playback(c);
    auto started = start_player(c, audio, session, layout);
    if (!started) return std::unexpected(std::move(started.error()));
    ActivePlayback& a = c.state.emplace<ActivePlayback>(std::move(*started));
    // The renderer has not run yet at this frame counter.
    playback_core::request_seek(*a.player.shared_state, ms_to_frames(std::min(start, a.end_ms), a.output_rate));
    // A new player's counter stands at 0, so until it moves the snapshot shows the start: 5000 ms
    // at 48000 Hz is held as frame 240000.
    a.pending_seek = PendingSeek{ms_to_frames(std::min(start, a.end_ms), a.output_rate), 0};
    // Replaces the provisional controls and sets playing, after the seek has been requested, so
    // that the start position is in place first.
    publish_controls(a, session);
    set_ticker(c, true);
    return active_snapshot(a, session);
}

std::optional<PlaybackSnapshot> pause_playback(PlaybackController& c, const Session& session) {
    refresh_playback_state(c);
    set_ticker(c, false);
    // Idle has no position to report, so the caller gets no snapshot.
    if (std::holds_alternative<IdlePlayback>(c.state)) return std::nullopt;
    if (auto* a = std::get_if<ActivePlayback>(&c.state)) {
        // The output keeps running; the renderer renders silence while not playing.
        a->playing = false;
        publish_controls(*a, session);
    }
    return state_snapshot(c, session);
}

void stop_playback(PlaybackController& c) {
    refresh_playback_state(c);
    set_ticker(c, false);
    // An ended state is kept together with its position; only an active player is dropped, and
    // with it the output.
    if (std::holds_alternative<ActivePlayback>(c.state)) c.state = IdlePlayback{};
}

PlaybackSnapshot seek_playback(PlaybackController& c, std::uint64_t position_ms, const Session& session) {
    refresh_playback_state(c);
    if (auto* a = std::get_if<ActivePlayback>(&c.state)) {
        seek_to(*a, position_ms);
    } else if (auto* e = std::get_if<EndedPlayback>(&c.state)) {
        // Moves only the reported position. A later play_session reads its start from the session.
        e->position_ms = std::min(position_ms, e->end_ms);
    } else {
        // Idle has nowhere to keep the position, so the caller has to store the one returned.
        return snapshot_of(std::min(position_ms, domain::session::session_end_ms(session)), PlaybackStatus::Paused,
                           session);
    }
    return state_snapshot(c, session);
}

std::optional<PlaybackSnapshot> poll_playback(PlaybackController& c, const Session& session,
                                              std::optional<std::uint64_t> end_ms) {
    // A finished player becomes ended only in a refresh, so regular polling is what notices the
    // end and turns the ticker off.
    refresh_playback_state(c);
    if (std::holds_alternative<IdlePlayback>(c.state)) return std::nullopt;
    return state_snapshot(c, session, end_ms);
}

void update_playback_controls(PlaybackController& c, const Session& session) {
    refresh_playback_state(c);
    // Idle and ended need no update, because the next start builds its controls from the session.
    if (auto* a = std::get_if<ActivePlayback>(&c.state)) publish_controls(*a, session);
}

void ensure_playhead_ticker(PlaybackController& c, WakeCallback repaint) {
    refresh_playback_state(c);
    // The first ticker is kept, and with it the first callback; later callbacks are ignored.
    if (c.ticker) return;
    try {
        c.ticker.emplace(spawn_playhead_ticker(std::move(repaint)));
    } catch (const std::system_error&) {
        // Playback works without it; the window then repaints only on input.
    }
}

}  // namespace murrel_quindle_engine::infra::playback::mix
