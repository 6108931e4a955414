/*
 * Takes a song from its samples to fingered bass notes, chords, key and tempo. With separation on,
 * the harmony analysis and the stem come first and the notes are then read from the stem;
 * otherwise the notes are found and fingered beside the analysis, on the full mix. Both routes
 * meet at the failure checks, after which the finished notes are used to settle the harmony before
 * it is copied into the result. The cancel token is polled between stages, so a long stage must
 * watch it itself to stop early.
 */
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"

#include <algorithm>

#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "onnx-core/identity.hpp"

namespace murrel_quindle_engine::service::transcribe {
namespace {

namespace decode = infra::decode;

bool cancelled(const sync_core::CancelToken& cancel) { return sync_core::cancel_token_is_cancelled(cancel); }

void report(const PipelineCallbacks& callbacks, std::string_view stage, const ProgressText& text, float fraction) {
    if (callbacks.progress) callbacks.progress(PipelineProgress{std::string(stage), std::string(text.in(callbacks.language)), fraction});
}

TranscriptionFailed failed(std::string text) { return TranscriptionFailed{std::move(text)}; }

// The serial runner: parts go in index order on the calling thread, for fingering done after the
// analysis, when there is no work share to split them over.
void run_here(std::size_t count, const std::function<void(std::size_t)>& part) {
    for (std::size_t i = 0; i < count; ++i) part(i);
}

// The callback gets the fingered notes before the harmony is settled with them, so it must not
// expect chords or key yet.
std::vector<domain::note::BassNote> finger(const std::vector<domain::note::TimedNote>& notes,
                                           const TranscribeOptions& options, const decode::AudioMetadata& metadata,
                                           const PipelineCallbacks& callbacks, const domain::session::PartRunner& run) {
    std::vector<domain::note::BassNote> fingered =
        postprocess::build_session_notes(notes, domain::note::parse_tuning_name(options.tuning));
    if (callbacks.notes_fingered) callbacks.notes_fingered(fingered, metadata, run);
    return fingered;
}

}  // namespace

// From the lowest open string to 16 semitones above the highest, one more for a separated stem,
// held within 0 to 127. Open strings 28, 33, 38 and 43 give 28 to 59, or 28 to 60 when separated.
// The tuning must yield at least one string, since both iterators are dereferenced.
std::pair<std::uint8_t, std::uint8_t> transcription_pitch_range(const std::string& tuning, bool separated) {
    const auto strings = domain::note::open_string_pitches(domain::note::parse_tuning_name(tuning));
    const auto [low, high] = std::minmax_element(strings.begin(), strings.end());
    const auto clamp = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 127)); };
    return {clamp(*low), clamp(*high + 16 + (separated ? 1 : 0))};
}

TranscriptionOutcome run_transcription_pipeline(const std::string& source_path,
                                                const pcm_core::SharedAudioBuffer* source,
                                                const decode::WaveformOverview* waveform,
                                                const TranscribeOptions& options,
                                                const infra::resources::AiModelPaths& paths,
                                                const sync_core::CancelToken& cancel,
                                                const PipelineCallbacks& callbacks) {
    if (cancelled(cancel)) return TranscriptionCancelled{};
    // The song the result hands back: the one lent, or the one decoded here.
    pcm_core::SharedAudioBuffer held;
    if (source) {
        held = *source;
    } else {
        report(callbacks, "decode", decoding_text, 0.06f);
        auto buffer = decode::decode_audio_path(source_path);
        if (!buffer) return failed(std::move(buffer.error()));
        held = pcm_core::share_audio_buffer(std::move(*buffer));
    }
    // Refers to audio kept by `held`, so `held` may be moved into the result only once the last
    // stage has read the song.
    const pcm_core::AudioBuffer& song = held.audio();
    if (cancelled(cancel)) return TranscriptionCancelled{};

    TranscriptionResult result;
    result.metadata = decode::audio_metadata_of(source_path, song);
    // A lent overview without buckets counts as none and is built afresh.
    if (waveform && !waveform->buckets.empty()) {
        result.waveform = *waveform;
    } else {
        report(callbacks, "waveform", waveform_text, 0.12f);
        auto buckets = decode::build_waveform_overview(song, decode::waveform_bucket_count(song));
        if (!buckets) return failed(std::move(buckets.error()));
        // The levels are computed from the buckets, so this must come before the buckets are moved
        // out.
        result.waveform.levels = decode::build_waveform_levels(*buckets);
        result.waveform.buckets = std::move(*buckets);
    }
    // Done ahead of the separation and note stages, so a runtime that won't bind ends the job
    // before that work starts.
    if (paths.onnx_runtime) {
        if (auto bound = onnx_core::identity::bind_exact_onnx_runtime(*paths.onnx_runtime); !bound) {
            return failed("ONNX Runtime init failed: " + bound.error().message());
        }
    }
    if (cancelled(cancel)) return TranscriptionCancelled{};

    const bool separate = paths.bass_separation_model.has_value() && options.separate;
    HarmonyResult harmony = std::unexpected(std::string(harmony_panicked_text));
    std::optional<pcm_core::SharedAudioBuffer> stem;
    std::optional<NoteStageResult> notes;             // found beside the analysis on the full mix
    std::optional<std::vector<domain::note::BassNote>> fingered;  // likewise
    harmony::HarmonyEvidence evidence;  // for a second look once the notes are known
    if (separate) {
        auto [analysis, separation] = run_separation_and_analysis(song, true, callbacks, paths, cancel, &evidence);
        harmony = std::move(analysis);
        if (cancelled(cancel)) return TranscriptionCancelled{};
        // Any other alternative in the variant leaves `stem` empty, and the note stage further
        // down then reads the full mix.
        if (auto* outcome = std::get_if<std::expected<pcm_core::AudioBuffer, std::string>>(&separation)) {
            if (!*outcome) {
                if (cancelled(cancel)) return TranscriptionCancelled{};
                return failed(std::move(outcome->error()));
            }
            // Needs the separated bass intact, so it runs before that buffer is moved into `stem`.
            auto backing = separation::dsp::bass_muted_backing(song, **outcome);
            if (!backing) return failed(std::move(backing.error()));
            stem = pcm_core::share_audio_buffer(std::move(**outcome));
            result.backing = pcm_core::share_audio_buffer(std::move(*backing));
            // Sent before the harmony result is checked: a listener may hold stems of a job that
            // still fails.
            if (callbacks.stems_ready) callbacks.stems_ready(SeparatedStems{*stem, *result.backing});
        }
    } else {
        // The full mix needs nothing from the analysis: its notes are found beside it.
        harmony = run_beside_analysis(song, callbacks, [&](WorkShare& share) {
            report(callbacks, "harmony", harmony_text, 0.25f);
            notes = run_note_stage(song, false, options, paths, cancel, callbacks);
            // The error stays in `notes` and is returned further down, after the harmony's own
            // failure has had its turn.
            if (!*notes) return;
            // Nothing from here to the end needs the analysis, so it is done while that may
            // still run; a fired token will end the job cancelled, so the work is skipped.
            const domain::session::PartRunner shared = [&share](std::size_t count,
                                                                const std::function<void(std::size_t)>& part) {
                share.run(count, part);
            };
            if (!cancelled(cancel)) fingered = finger(**notes, options, result.metadata, callbacks, shared);
            share.collect();
        }, &evidence, &cancel);
        if (cancelled(cancel)) return TranscriptionCancelled{};
    }
    // A harmony failure outweighs the notes, as it would had they been found after it.
    if (!harmony) return failed(std::move(harmony.error()));
    if (cancelled(cancel)) return TranscriptionCancelled{};

    // Still empty only on the separation route; the full-mix route filled it inside the callback
    // above.
    if (!notes) {
        // Without a CREPE model the stem is read with the full-mix recipe, which needs none.
        const bool separated = stem.has_value() && !paths.crepe_model.empty();
        // A stem with a CREPE model gives `separated` true. A stem without one gives false but
        // still sets the last flag, so the note stage knows it hears the bass alone. With no stem
        // both are false.
        notes = run_note_stage(stem ? stem->audio() : song, separated, options, paths, cancel, callbacks, stem.has_value());
    }
    if (!*notes) {
        // Checked before the error, so a stage that failed after the token fired ends as
        // cancelled, not failed.
        if (cancelled(cancel)) return TranscriptionCancelled{};
        return failed(std::move(notes->error()));
    }
    if (cancelled(cancel)) return TranscriptionCancelled{};

    report(callbacks, "tab", fingering_text, 0.95f);
    // Notes fingered beside the analysis are reused: fingering them again would fire
    // `notes_fingered` a second time.
    result.notes = fingered ? std::move(*fingered) : finger(**notes, options, result.metadata, callbacks, run_here);
    result.source = std::move(held);
    result.bass_stem = std::move(stem);
    // Takes the harmony and the final notes together, so it must follow the fingering and precede
    // the copying of chords, key and tempo below.
    harmony::settle_with_bass_notes(*harmony, evidence, result.notes);
    result.chords = std::move(harmony->chords);
    result.key = std::move(harmony->key);
    result.tempo_valid = harmony->tempo_valid;
    result.bpm = harmony->bpm;
    result.grid_origin_ms = harmony->grid_origin_ms;
    return result;
}

}  // namespace murrel_quindle_engine::service::transcribe
