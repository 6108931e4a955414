/*
 * Transcribes bass notes from audio by one of two routes. A separated stem goes through Basic
 * Pitch twice, raw and enhanced; the fused result is decoded, and CREPE then refines pitch and
 * loudness. A full mix, or a bass alone handled as one, goes through Basic Pitch once, followed by
 * a long chain of corrections that compare the notes with the activations and the audio. The steps
 * hand the note list on by moving it, so each works on what the one before left. Model failures
 * come back as text with a prefix naming the stage.
 */
#include "murrel-quindle-engine/service/transcribe/note_stage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "murrel-quindle-engine/service/separation/enhance.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/early_starts.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/fusion.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/late_attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/low_fundamental.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/mix_released_strikes.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/octaves.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/released_repeats.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/released_strikes.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/rephased_repeats.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/repeats.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/restrikes.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/ringing_repeats.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/settled_pitch.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/short_notes.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/short_strikes.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "pitch-core/transcription/crepe/inference.hpp"
#include "pitch-core/transcription/sessions.hpp"

namespace murrel_quindle_engine::service::transcribe {
namespace {

namespace bp = pitch_core::transcription::basic_pitch;
namespace pc = pitch_core::transcription;
namespace refine = service::transcribe::crepe;
using Failure = std::unexpected<std::string>;
using Notes = std::vector<domain::note::TimedNote>;

constexpr std::uint64_t crepe_batch = 256;
// Handed to the CREPE run along with the frame mask, as a second limit besides it.
constexpr float crepe_rms_gate = 0.001f;
// Notes whose attack in the mix is below this level are discarded before velocities are worked
// out.
constexpr float silent_note_db = -60.0f;

// Where one model run's own progress lands in the pipeline's.
struct ProgressSlice {
    ProgressText text;
    // The slice covers base to base + span of the pipeline's progress.
    float base;
    float span;
};
constexpr ProgressSlice mix_slice{detecting_text, 0.68f, 0.25f};
// The three stem slices follow on from each other, 0.68 to 0.73, 0.73 to 0.78 and 0.78 to 0.94, so
// a change to one span has to move the bases after it or the progress jumps.
constexpr ProgressSlice stem_slice{detecting_text, 0.68f, 0.05f};
constexpr ProgressSlice enhanced_slice{transients_text, 0.73f, 0.05f};
constexpr ProgressSlice crepe_slice{crepe_text, 0.78f, 0.16f};

// Wraps the pipeline's callback for one model run, or returns an empty function when there is
// nobody to tell. The wrapper keeps the pointer, not a copy of the callback, so the callback must
// outlive the run.
pc::ProgressFn note_stage_progress(const ProgressCallback* progress, Language language, ProgressSlice slice) {
    if (!progress || !*progress) return {};
    return [progress, language, slice](float p) {
        // A NaN counts as no progress and anything else is held to 0..1, so a run cannot report
        // outside its slice. Half way through CREPE gives 0.78 + 0.16 x 0.5 = 0.86.
        const float clamped = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
        (*progress)(PipelineProgress{"transcribe", std::string(slice.text.in(language)), slice.base + slice.span * clamped});
    };
}

Failure failed(std::string_view prefix, const pc::TranscriptionError& error) {
    return Failure(std::string(prefix) + error.message());
}

}  // namespace

// Settings for the decoder on either route: separated means the fused activations of a stem,
// otherwise those of a mix.
pitch_core::transcription::basic_pitch::NoteDecoderConfig note_decoder_config(bool separated, std::uint8_t lowest,
                                                                              std::uint8_t highest) noexcept {
    bp::NoteDecoderConfig config;
    config.onset_threshold = 0.5f;
    config.frame_threshold = 0.3f;
    // The stem route accepts notes of 6 frames where the mix needs 11; on that route CREPE later
    // drops the notes it cannot confirm.
    config.min_note_frames = separated ? 6 : 11;
    config.melodia_min_note_frames = 11;
    config.min_midi = lowest;
    config.max_midi = highest;
    config.infer_onsets = !separated;
    // Neither recipe runs the melodia pass: on the mix it turned the keys' chord tones and the
    // bass's own overtones into notes far more often than it found a missed bass note.
    config.melodia = false;
    return config;
}

// The whole mix route after inference. It needs only activations and audio, no model session, so
// it can be run on activations obtained elsewhere. The watch, if given, sees the notes after the
// named steps; it does not change them.
std::expected<std::vector<domain::note::TimedNote>, std::string> notes_from_mix_activations(
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& mix,
    std::uint8_t lowest, std::uint8_t highest, const sync_core::CancelToken& cancel, bool bass_alone,
    const NoteStepWatch* watch) {
    auto notes = bp::decode_basic_pitch_notes(activations, note_decoder_config(false, lowest, highest), &cancel);
    if (!notes) return failed("Basic Pitch ONNX decode failed: ", notes.error());
    // Passes a step's notes through unchanged, so that it can be wrapped around a call without
    // altering the chain.
    auto seen = [watch](std::string_view step, Notes notes) {
        if (watch != nullptr && *watch) (*watch)(step, notes);
        return notes;
    };
    // Before clustering the notes are still decoder events in milliseconds, so a copy in seconds
    // is made for the watch, and only when there is one.
    auto seen_events = [watch](std::string_view step, const std::vector<bp::NoteEvent>& events) {
        if (watch == nullptr || !*watch) return;
        Notes notes;
        for (const bp::NoteEvent& e : events)
            notes.push_back({static_cast<double>(e.start_ms) / 1000.0,
                             static_cast<double>(e.end_ms - e.start_ms) / 1000.0, e.pitch, e.velocity});
        (*watch)(step, notes);
    };
    try {
        // The network hears notes in near silence (the fade after the song, the padding of the
        // last window); no bass note is that quiet in the song.
        std::vector<float> levels = refine::audio_attack_levels(*notes, mix);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < notes->size(); ++i) {
            // A note without a level is kept: with no samples the list of levels is empty and
            // nothing is judged silent.
            if (i < levels.size() && levels[i] < silent_note_db) continue;
            (*notes)[kept] = std::move((*notes)[i]);
            // Levels close up together with the notes, because levels_to_velocities pairs the two
            // by index.
            if (i < levels.size()) levels[kept] = levels[i];
            ++kept;
        }
        notes->resize(kept);
        levels.resize(std::min(levels.size(), kept));
        seen_events("audible", *notes);
        // Runs after the silent notes are gone, so that they do not drag down the low end of the
        // velocity scale, and before any start is moved, since the levels were measured at the
        // decoded starts.
        refine::levels_to_velocities(*notes, levels);
        postprocess::align_starts_to_attacks(*notes, mix, &activations);
        seen_events("aligned", *notes);
        // Only in the mix: on the bass alone it moved more notes off their attack than onto it.
        if (!bass_alone) {
            // Built once from the mix and shared by the two steps below. Late starts are treated
            // first, so the early-start step already sees their new positions.
            postprocess::HarmonicEnergy energy(mix);
            postprocess::start_late_heard_notes(*notes, energy, activations);
            seen_events("late", *notes);
            postprocess::start_early_heard_notes_at_attack(*notes, energy);
            seen_events("early", *notes);
        }
    } catch (const std::bad_alloc&) {
        return Failure("Basic Pitch ONNX decode failed: out of memory");
    }
    // From here on the notes are timed notes in seconds; the decoder events have been moved away
    // and must not be read again.
    auto timed = seen("cluster", postprocess::cluster_notes(
                                     std::move(*notes), postprocess::pack_cluster_settings(lowest, highest, false), bass_alone, &mix));
    try {
        // On the bass alone pitches are settled before merging, so that the merge compares settled
        // pitches.
        if (bass_alone) timed = seen("settle", postprocess::settle_attack_pitches(std::move(timed), activations, &mix));
        // Merging comes before splitting: done the other way round, it would get to see the pieces
        // that the split steps below have just cut.
        auto joined = seen("merge", postprocess::merge_unstruck_repeats(std::move(timed), activations, mix, bass_alone));
        auto split = seen("restrike", postprocess::split_restruck_notes(std::move(joined), activations, mix, bass_alone));
        // The bass alone and the mix use different splitters for released strikes, but the watch
        // sees both under the same step name.
        if (bass_alone) split = seen("released", postprocess::split_released_strikes(std::move(split), mix, &activations));
        else split = seen("released", postprocess::split_released_strikes_in_mix(std::move(split), activations, mix));
        if (bass_alone) split = seen("released_repeats", postprocess::split_released_repeats(std::move(split), activations, mix));
        // Settled a second time, so that the notes cut out by the splits since the first pass go
        // through it as well.
        if (bass_alone) split = seen("settle", postprocess::settle_attack_pitches(std::move(split), activations, &mix));
        if (bass_alone)
            split = seen("rescue", postprocess::rescue_short_notes(std::move(split), activations, mix, lowest, highest));
        else split = seen("rescue", postprocess::rescue_unheard_repeats(std::move(split), activations, mix));
        // Runs after the rescue, so short notes added there are examined too.
        split = seen("short", postprocess::take_back_short_strikes(std::move(split), activations, mix, lowest, highest,
                                                                     bass_alone));
        // Octaves are corrected once the splitting, rescuing and taking back above is finished, so
        // the correction works on the notes that remain.
        auto corrected = seen("octaves", postprocess::correct_octaves(std::move(split), activations, mix, lowest, highest,
                                                                       bass_alone));
        // Last on the bass alone: the phase reads best over the held note as it finally stands.
        if (bass_alone) return postprocess::split_rephased_repeats(std::move(corrected), activations, mix);
        // A new reading of the mix, since the earlier one ended with its block; only the mix gets
        // this far.
        postprocess::HarmonicEnergy energy(mix);
        auto moved = seen("move_down",
                          postprocess::move_down_to_struck_fundamental(std::move(corrected), activations, energy, lowest));
        // The result of this last step goes straight to the caller: the final list the watch sees
        // on a mix is the one after move_down, and on the bass alone the one after octaves.
        return postprocess::join_ringing_repeats(std::move(moved), activations, mix);
    } catch (const std::bad_alloc&) {
        return Failure("Basic Pitch ONNX decode failed: out of memory");
    }
}

namespace {

// Uses the runtime given with the models if there is one, and otherwise lets the session be loaded
// without it.
std::expected<pc::BasicPitchSession, std::string> open_basic_pitch(const NoteStageModels& models) {
    auto session = models.runtime ? pc::load_basic_pitch_session_with_runtime(models.basic_pitch, *models.runtime)
                                  : pc::load_basic_pitch_session(models.basic_pitch);
    if (!session) return failed("Basic Pitch ONNX model load failed: ", session.error());
    return std::move(*session);
}

// The route for a separated stem. Any failure ends it at once with its own text, and the CREPE
// model is loaded only after the Basic Pitch runs, the fusion and the decoding have succeeded.
std::expected<Notes, std::string> stem_recipe(const pc::BasicPitchSession& session, const pcm_core::AudioBuffer& stem,
                                              const NoteStageModels& models, std::uint8_t lowest, std::uint8_t highest,
                                              const sync_core::CancelToken& cancel, const ProgressCallback* progress,
                                              Language language) {
    // Yields two versions used below: the enhanced one feeds the second Basic Pitch run and CREPE,
    // the gated one supplies the loudness of the pitch track.
    auto enhanced = separation::dsp::enhance_bass_stem(stem);
    if (!enhanced) return Failure(std::move(enhanced.error()));
    auto raw = bp::run_basic_pitch(session, stem, cancel, note_stage_progress(progress, language, stem_slice));
    if (!raw) return failed("Basic Pitch ONNX raw-stem inference failed: ", raw.error());
    auto bright =
        bp::run_basic_pitch(session, enhanced->enhanced, cancel, note_stage_progress(progress, language, enhanced_slice));
    if (!bright) return failed("Basic Pitch ONNX enhanced-stem inference failed: ", bright.error());
    // Consumes both sets of activations; from here on only the fused ones are valid, and the mask,
    // the ghost rescue and the final merge all read them.
    auto fused = postprocess::fuse_basic_pitch_activations(std::move(*raw), std::move(*bright));
    if (!fused) return Failure(std::move(fused.error()));
    auto notes = bp::decode_basic_pitch_notes(*fused, note_decoder_config(true, lowest, highest), &cancel);
    if (!notes) return failed("Basic Pitch ONNX fused decode failed: ", notes.error());

    // The batch size is passed only when a runtime is given.
    auto crepe_session = models.runtime
                             ? pc::load_crepe_session_with_runtime(models.crepe, crepe_batch, *models.runtime)
                             : pc::load_crepe_session(models.crepe);
    if (!crepe_session) return failed("CREPE full ONNX model load failed: ", crepe_session.error());
    // Built from the raw stem's length and from the notes before any refinement, so it must come
    // before the list is moved on to the rescue.
    const std::vector<std::uint8_t> mask =
        refine::crepe_frame_mask(buffer_duration_ms(stem), *fused, *notes, lowest, highest);
    auto probabilities =
        pc::crepe::run_crepe_batched(*crepe_session, enhanced->enhanced, std::span<const std::uint8_t>(mask),
                                     crepe_rms_gate, cancel, note_stage_progress(progress, language, crepe_slice));
    if (!probabilities) return failed("CREPE full ONNX inference failed: ", probabilities.error());

    const std::vector<refine::PitchFrame> track = refine::crepe_pitch_track(*probabilities, enhanced->gated, lowest, highest);
    // The rescue goes first, so that rescued notes also get their pitch from CREPE's votes and are
    // dropped if too few frames support them.
    std::vector<bp::NoteEvent> refined = refine::rescue_ghost_notes(std::move(*notes), *fused, track, lowest, highest);
    refined = refine::repitch_notes_with_crepe(std::move(refined), track);
    // Replaces the velocities just set from amplitudes with ones that follow the loudness of the
    // stem, so it has to come after repitching.
    refine::velocities_from_pitch_track(refined, track);
    Notes timed = postprocess::cluster_notes(std::move(refined), postprocess::pack_cluster_settings(lowest, highest, true));
    return postprocess::merge_repeated_notes(std::move(timed), *fused, track, lowest, highest);
}

// One Basic Pitch run over the signal as it stands, then the correction chain, without a watch.
std::expected<Notes, std::string> mix_recipe(const pc::BasicPitchSession& session, const pcm_core::AudioBuffer& mix,
                                             std::uint8_t lowest, std::uint8_t highest,
                                             const sync_core::CancelToken& cancel, const ProgressCallback* progress,
                                             Language language, bool bass_alone) {
    auto activations = bp::run_basic_pitch(session, mix, cancel, note_stage_progress(progress, language, mix_slice));
    if (!activations) return failed("Basic Pitch ONNX inference failed: ", activations.error());
    return notes_from_mix_activations(*activations, mix, lowest, highest, cancel, bass_alone);
}

}  // namespace

// Length in whole milliseconds, rounded down: 66150 frames at 44100 Hz give 1500. An unset sample
// rate gives 0.
std::uint64_t buffer_duration_ms(const pcm_core::AudioBuffer& buffer) noexcept {
    if (buffer.sample_rate == 0) return 0;
    const double ms = std::trunc(static_cast<double>(buffer.frame_count()) / buffer.sample_rate * 1000.0);
    if (!(ms >= 0.0)) return 0;
    // The constant is 2 to the 64th, the first value that no longer fits; converting it or
    // anything larger would be undefined, so the result is capped.
    if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

// Entry point of the stage. Cancellation is checked before the model is loaded, and the token is
// passed on to the model runs and the decoder.
std::expected<std::vector<domain::note::TimedNote>, std::string> transcribe_bass_notes(
    const pcm_core::AudioBuffer& signal, bool separated, const NoteStageModels& models, std::uint8_t lowest,
    std::uint8_t highest, const sync_core::CancelToken& cancel, const ProgressCallback* progress, Language language,
    bool bass_alone) {
    if (sync_core::cancel_token_is_cancelled(cancel)) return Failure("operation cancelled");
    auto session = open_basic_pitch(models);
    if (!session) return Failure(std::move(session.error()));
    // bass_alone matters only on the mix route; with separated set it has no effect.
    return separated ? stem_recipe(*session, signal, models, lowest, highest, cancel, progress, language)
                     : mix_recipe(*session, signal, lowest, highest, cancel, progress, language, bass_alone);
}

}  // namespace murrel_quindle_engine::service::transcribe
