/*
 * Pins how session audio gets its id, duration and shared buffers, and how notes become samples.
 * The first tests build SessionAudio values from small constant buffers, then replace, attach or
 * re-render parts and check which handles still share storage. The render tests swap in a fake
 * voice where exact sample values matter and use the real one where whole lanes are compared. The
 * one-pass lane is the reference: rendering in parts or as a sparse lane must reproduce it to the
 * bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"

namespace {

using namespace murrel_quindle_engine::domain::session;
using murrel_quindle_engine::domain::note::NoteTechnique;

// Fills an interleaved buffer with one constant, so a test can tell buffers apart by their first
// sample. Two channels need frames * 2 floats: 441 frames make 882 samples, which last 10 ms at
// 44100 Hz.
AudioBuffer stereo_frames(std::size_t frames, std::uint32_t rate, float value = 0.25f) {
    return AudioBuffer{pcm_core::Stereo{}, std::vector<float>(frames * 2, value), rate, false};
}

// Pitch, velocity and id are the same for every note made here, so a fake voice's output differs
// by start time alone. A test that needs distinct ids has to set them itself.
BassNote note_at(std::uint64_t start, std::uint64_t end, NoteTechnique technique = NoteTechnique::Normal) {
    BassNote n;
    n.id = "note-2";
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = 40;
    n.velocity = 100;
    n.technique = technique;
    return n;
}

// Overlapping notes of every technique (whose sums depend on the order they are added in),
// one over the end of a 4 s lane and one past it.
std::vector<BassNote> overlapping_notes() {
    std::vector<BassNote> notes;
    const NoteTechnique techniques[] = {NoteTechnique::Normal, NoteTechnique::Ghost, NoteTechnique::Slap,
                                        NoteTechnique::Slide};
    // Starts wrap at 2900 ms, so later notes land among earlier ones: k = 22 gives 3014 % 2900 =
    // 114, inside the first few notes. Lengths run from 90 to at most 789 ms, so these forty all
    // end before the 4000 ms lane does. Pitches stay within 28 to 51.
    for (std::uint64_t k = 0; k < 40; ++k) {
        BassNote n = note_at(k * 137 % 2900, k * 137 % 2900 + 90 + k * 53 % 700, techniques[k % 4]);
        n.pitch = 28 + static_cast<std::int32_t>(k * 7 % 24);
        notes.push_back(n);
    }
    notes.push_back(note_at(3950, 4400));
    notes.push_back(note_at(9000, 9100));
    return notes;
}

// New audio rounds its duration to the nearest millisecond, while a revision truncates. The same
// 2001 frames at 2000 Hz, 1000.5 ms, therefore give 1001 when new and 1000 after a replacement.
TEST(SessionAudio, DurationsRoundOrTruncate) {
    // 1001 frames at 1000 Hz: 1001 ms; 44101 frames at 44100 Hz: 1000.02 ms.
    EXPECT_EQ(new_session_audio("audio:/a.wav", stereo_frames(1001, 1000), std::nullopt, std::nullopt).duration_ms, 1001u);
    EXPECT_EQ(new_single_source_audio("x", stereo_frames(2001, 2000)).duration_ms, 1001u);  // 1000.5 rounds up
    EXPECT_EQ(new_single_source_audio("x", stereo_frames(3, 0)).duration_ms, 3000u);          // rate 0 counts 1

    SessionAudio audio = new_single_source_audio("tab://session#rev1", stereo_frames(10, 44100));
    replace_audio_revision(audio, stereo_frames(2001, 2000), 2);
    EXPECT_EQ(audio.duration_ms, 1000u);  // truncated
    // A zero rate is handled differently here too: a new buffer counts it as 1 Hz, a revision
    // reports a duration of 0.
    replace_audio_revision(audio, stereo_frames(5, 0), 3);
    EXPECT_EQ(audio.duration_ms, 0u);
}

TEST(SessionAudio, NewAudioSharesItsBuffers) {
    const SessionAudio audio =
        new_session_audio("audio:/song.flac", stereo_frames(100, 44100), stereo_frames(100, 44100, 0.5f), std::nullopt);
    EXPECT_FALSE(audio.source_is_synth);
    EXPECT_FALSE(audio.synth_buffer);
    EXPECT_FALSE(audio.backing_stem);
    ASSERT_TRUE(audio.bass_stem);
    EXPECT_EQ(audio.bass_stem->audio().samples[0], 0.5f);

    const SessionAudio single = new_single_source_audio("tab-project:/p.murq", stereo_frames(100, 44100));
    EXPECT_TRUE(single.source_is_synth);
    ASSERT_TRUE(single.synth_buffer);
    EXPECT_TRUE(single.synth_buffer->shares_with(single.source_buffer));
    // Source and synth are two handles on one buffer; a copied buffer would leave the source's
    // count at 1.
    EXPECT_EQ(single.source_buffer.use_count(), 2);
}

// What a revision replaces depends on the source. A recorded source keeps its buffer and duration
// and gains a new synth, while a synth source has both handles and the duration replaced.
TEST(SessionAudio, RevisionReplacesSynthAndRenamesId) {
    SessionAudio audio = new_session_audio("bundle:/p.murq#rev3#stems", stereo_frames(441, 44100), std::nullopt,
                                           std::nullopt);
    // Holding a second handle keeps the old buffer alive, so the identity check after the
    // replacement compares with the real original.
    const SharedAudioBuffer source = audio.source_buffer;
    replace_audio_revision(audio, stereo_frames(882, 44100), 7);
    // Both old markers go, the revision and the stems one behind it, before the new revision is
    // appended.
    EXPECT_EQ(audio.audio_id, "bundle:/p.murq#rev7");
    EXPECT_TRUE(audio.source_buffer.shares_with(source));  // recorded source stays
    // Still the recorded 441 frames, 10 ms, although the new synth lasts 882 frames, 20 ms.
    EXPECT_EQ(audio.duration_ms, 10u);
    ASSERT_TRUE(audio.synth_buffer);
    EXPECT_EQ(audio.synth_buffer->audio().frame_count(), 882u);

    SessionAudio tab = new_single_source_audio("tab://session#rev1", stereo_frames(441, 44100));
    replace_audio_revision(tab, stereo_frames(882, 44100), 2);
    EXPECT_EQ(tab.audio_id, "tab://session#rev2");
    EXPECT_TRUE(tab.source_buffer.shares_with(*tab.synth_buffer));
    EXPECT_EQ(tab.duration_ms, 20u);
}

// Attaching stems drops a revision marker and leaves exactly one stems marker, so repeating the
// call does not lengthen the id.
TEST(SessionAudio, StemsKeepOneMarker) {
    SessionAudio audio = new_session_audio("base#stems#rev2", stereo_frames(10, 44100), std::nullopt, std::nullopt);
    attach_session_stems(audio, share_audio_buffer(stereo_frames(10, 44100, 0.1f)),
                         share_audio_buffer(stereo_frames(10, 44100, 0.2f)));
    EXPECT_EQ(audio.audio_id, "base#stems");
    attach_session_stems(audio, share_audio_buffer(stereo_frames(10, 44100)), share_audio_buffer(stereo_frames(10, 44100)));
    EXPECT_EQ(audio.audio_id, "base#stems");
    SessionAudio plain = new_session_audio("audio:/a.wav", stereo_frames(10, 44100), std::nullopt, std::nullopt);
    attach_session_stems(plain, share_audio_buffer(stereo_frames(10, 44100, 0.1f)),
                         share_audio_buffer(stereo_frames(10, 44100, 0.2f)));
    EXPECT_EQ(plain.audio_id, "audio:/a.wav#stems");
    // The bass stem is passed first and the backing second; 0.2 shows that they were not swapped.
    EXPECT_EQ(plain.backing_stem->audio().samples[0], 0.2f);
}

TEST(SessionAudio, KeepsTheBuffersAsGiven) {
    // Three channels and six samples make two planar frames. The unusual layout and rate would
    // show any conversion to stereo, interleaved or 44100 Hz.
    AudioBuffer planar{pcm_core::Multi{3}, {1, 2, 3, 4, 5, 6}, 22050, true};
    const SessionAudio audio = new_session_audio("a", planar, std::nullopt, planar);
    EXPECT_EQ(audio.source_buffer.audio(), planar);
    EXPECT_FALSE(audio.bass_stem);
    ASSERT_TRUE(audio.backing_stem);
    EXPECT_EQ(audio.backing_stem->audio(), planar);
    // Equal contents passed as two arguments stay two buffers; sharing comes from handles, not
    // from comparing samples.
    EXPECT_FALSE(audio.backing_stem->shares_with(audio.source_buffer));
}

TEST(SessionAudio, PlaybackAudioAndTabSynth) {
    Session session;
    session.notes = {note_at(0, 500)};
    SessionAudio audio = new_tab_synth_session("tab://session#rev1", session);
    EXPECT_TRUE(audio.source_is_synth);
    // Eight bars of four beats at 500 ms each are 16000 ms, which outlasts the note ending at 500
    // ms.
    EXPECT_EQ(audio.duration_ms, 16000u);  // eight bars at 120 BPM
    EXPECT_EQ(audio.source_buffer.audio().frame_count(), 16u * 44100u);

    // This note ends after the eight-bar minimum, so the re-rendered lane has to grow to 20500 ms.
    session.notes.push_back(note_at(20000, 20500));
    rerender_tab_synth(audio, session, 2);
    EXPECT_EQ(audio.audio_id, "tab://session#rev2");
    EXPECT_EQ(audio.duration_ms, 20500u);

    SessionAudio recorded = new_session_audio("audio:/a.wav", stereo_frames(10, 44100), std::nullopt, std::nullopt);
    // The audio is moved in and the result assigned back. Only the synth side receives the 20
    // frames; the recorded source keeps its 10.
    recorded = set_playback_audio(std::move(recorded), stereo_frames(20, 44100));
    ASSERT_TRUE(recorded.synth_buffer);
    EXPECT_EQ(recorded.synth_buffer->audio().frame_count(), 20u);
    EXPECT_EQ(recorded.source_buffer.audio().frame_count(), 10u);
}

TEST(NoteRender, SilenceLengthAndNoteLength) {
    // A length of zero still yields one second of silence, so the buffer is not empty.
    const AudioBuffer silence = render_notes_audio({}, 0);
    EXPECT_EQ(silence.frame_count(), 44100u);
    EXPECT_EQ(silence.layout, pcm_core::ChannelLayout{pcm_core::Mono{}});
    EXPECT_EQ(silence.sample_rate, 44100u);
    EXPECT_FALSE(silence.planar);
    EXPECT_TRUE(std::ranges::all_of(silence.samples, [](float s) { return s == 0.0f; }));
    EXPECT_EQ(render_notes_audio({}, 1500).frame_count(), 66150u);

    // A note that ends before it starts asks the voice for 70 ms.
    static std::uint64_t asked_ms = 0;
    // The recorder needs no capture because asked_ms is static. Its ten equal samples make the
    // note's first and last frame easy to find.
    const NoteSynth recorder = [](std::int32_t, std::uint8_t, NoteTechnique, std::uint64_t ms, std::uint32_t) {
        asked_ms = ms;
        return std::vector<float>(10, 0.5f);
    };
    const BassNote backwards[] = {note_at(1000, 900)};
    const StereoSamples out = render_notes_stereo(backwards, 44100 * 2, recorder);
    EXPECT_EQ(asked_ms, 70u);
    EXPECT_EQ(out.left, out.right);
    EXPECT_EQ(out.left[44099], 0.0f);
    // The note starts at 1000 ms, frame 44100, and its ten samples are scaled by 1.05. The frames
    // just before and just after them must stay silent.
    EXPECT_FLOAT_EQ(out.left[44100], 0.5f * 1.05f);
    EXPECT_EQ(out.left[44110], 0.0f);
}

TEST(NoteRender, NotesAddUpAndStopAtTheEnd) {
    const NoteSynth ones = [](std::int32_t, std::uint8_t, NoteTechnique, std::uint64_t, std::uint32_t) {
        return std::vector<float>(100, 1.0f);
    };
    // The lane is 60 frames long and the voice returns 100 samples, so the first two notes are cut
    // at the end. The third starts at 5000 ms, beyond the lane, and must write nothing.
    const BassNote notes[] = {note_at(0, 100), note_at(1, 100), note_at(5000, 5100)};
    const StereoSamples out = render_notes_stereo(notes, 60, ones);
    ASSERT_EQ(out.left.size(), 60u);
    EXPECT_FLOAT_EQ(out.left[0], 1.05f);
    EXPECT_FLOAT_EQ(out.left[43], 1.05f);
    EXPECT_FLOAT_EQ(out.left[44], 2.1f);  // the second note starts at 1 ms, frame 44.1 rounded
    const AudioBuffer shaped = render_notes_audio(notes, 1000, ones);
    // The finished buffer passes the sum through tanh(1.12 * x) and a ceiling of 0.98. One note
    // gives tanh(1.176), about 0.826; two give tanh(2.352), about 0.982, which the ceiling cuts to
    // 0.98.
    EXPECT_FLOAT_EQ(shaped.samples[0], std::tanh(1.12f * 1.05f));
    EXPECT_FLOAT_EQ(shaped.samples[50], 0.98f);  // two notes saturate to the ceiling
}

// The lane rendered in parts, whatever order or threads the parts run on, is the one-pass
// lane to the bit: overlapping notes (whose sums depend on the order they are added in),
// notes over the end, one past it, and the real voice.
TEST(NoteRender, LaneInPartsIsTheOnePassLaneOnAnyThreads) {
    const std::vector<BassNote> notes = overlapping_notes();
    const AudioBuffer one_pass = render_notes_audio(notes, 4000);

    // Testing before decrementing lets the unsigned index reach part 0 without wrapping, and a
    // count of zero runs nothing.
    const PartRunner backwards = [](std::size_t count, const std::function<void(std::size_t)>& part) {
        for (std::size_t i = count; i-- > 0;) part(i);
    };
    // Starts one thread for each part and joins them all before returning, because the renderer
    // may use the parts' results as soon as the runner is done.
    const PartRunner threads = [](std::size_t count, const std::function<void(std::size_t)>& part) {
        std::vector<std::thread> running;
        for (std::size_t i = 0; i < count; ++i) running.emplace_back(part, i);
        for (auto& t : running) t.join();
    };
    for (const PartRunner& run : {backwards, threads}) {
        const AudioBuffer parted = render_notes_audio_in_parts(notes, 4000, run);
        ASSERT_EQ(parted.samples.size(), one_pass.samples.size());
        // Bytes are compared because float equality would accept 0.0 for -0.0. The size assertion
        // above has to come first, since memcmp reads the full length from both buffers.
        EXPECT_EQ(std::memcmp(parted.samples.data(), one_pass.samples.data(), one_pass.samples.size() * sizeof(float)), 0);
    }
    EXPECT_EQ(render_notes_audio_in_parts({}, 0, backwards), render_notes_audio({}, 0));
}

// The lane held as parts is the whole lane where the notes sound, to the bit, and holds
// nothing of the silence between: a note two hours in costs that note, not the two hours.
TEST(NoteRender, PartsOfTheLaneHoldItsSoundAndNothingOfItsSilence) {
    const std::vector<BassNote> close = overlapping_notes();
    // Long gaps between the notes make silence that the sparse lane should leave out; the
    // nine-second note in the middle is a long stretch of sound.
    const std::vector<BassNote> apart = {note_at(500, 900), note_at(60000, 69000), note_at(300000, 300400)};
    struct Case {
        const char* what;
        std::vector<BassNote> notes;
        std::uint64_t length_ms;
    } cases[] = {{"overlapping notes", close, 4000}, {"notes minutes apart", apart, 310000}, {"no notes", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lane = render_notes_lane(c.notes, c.length_ms);
        ASSERT_TRUE(lane);
        const AudioBuffer whole = render_notes_audio(c.notes, c.length_ms);
        // Writing the lane out fills the gaps with silence again, so it can be compared with the
        // ordinary render sample by sample.
        const AudioBuffer written = pcm_core::dense_audio(*lane);
        EXPECT_EQ(written.layout, whole.layout);
        EXPECT_EQ(written.sample_rate, whole.sample_rate);
        ASSERT_EQ(written.samples.size(), whole.samples.size());
        EXPECT_EQ(std::memcmp(written.samples.data(), whole.samples.data(), whole.samples.size() * sizeof(float)), 0);
        // The size estimated from the notes must be an upper bound on what the lane really holds.
        EXPECT_LE(pcm_core::held_samples(*lane) * sizeof(float), rendered_lane_bytes(c.notes, c.length_ms));
    }
    // Two hours of mono floats would be 1.2 GiB; the note holds one stretch of the lane.
    constexpr std::uint64_t late_ms = 2ull * 60 * 60 * 1000 - 1000;
    const BassNote late[] = {note_at(late_ms, late_ms + 500)};
    const auto lane = render_notes_lane(late, late_ms + 500);
    ASSERT_TRUE(lane);
    // 7199500 ms at 44100 Hz are 317497950 frames: the lane reports its full length although it
    // holds a single part.
    EXPECT_EQ(lane->frames, (late_ms + 500) * 44100 / 1000);
    ASSERT_EQ(lane->parts.size(), 1u);
    EXPECT_LT(pcm_core::held_samples(*lane), 2u * 65536u);
    // Takes the peak over 100 ms, because a single sample of a sounding note may lie near zero.
    float loudest = 0.0f;
    for (std::uint64_t f = (late_ms + 100) * 44100 / 1000; f < (late_ms + 200) * 44100 / 1000; ++f)
        loudest = std::max(loudest, std::abs(pcm_core::lane_sample(*lane, f)));
    EXPECT_GT(loudest, 0.01f);
    // Two seconds before the note no part covers the frame, and reading it gives silence.
    EXPECT_EQ(pcm_core::lane_sample(*lane, (late_ms - 2000) * 44100 / 1000), 0.0f);
    // A lane asked to stop gives nothing.
    EXPECT_FALSE(render_notes_lane(apart, 310000, [] { return true; }));
    // The session's own synth lane is held the same way, its length known without writing it out.
    Session session;
    session.notes = {late[0]};
    const SessionAudio audio = new_tab_synth_session("tab://session#rev1", session);
    ASSERT_TRUE(audio.synth_buffer && audio.synth_buffer->sparse_lane());
    EXPECT_EQ(audio.duration_ms, late_ms + 500);
    EXPECT_LT(pcm_core::held_samples(*audio.synth_buffer->sparse_lane()), 2u * 65536u);
}

// Checks length and level of the real voice. The length is the held time, kept within limits that
// depend on the technique, plus a tail: 10 ms is raised to 120, and 120 + 140 ms at 44100 Hz are
// 11466 samples. The slap case raises both values, giving 260 ms at 8000 Hz, or 2080 samples.
TEST(NoteRender, DefaultVoiceIsTheSynthesizer) {
    struct Case {
        NoteTechnique technique;
        std::uint64_t duration;
        std::uint32_t rate;
        std::size_t samples;
    };
    const Case cases[] = {
        {NoteTechnique::Normal, 500, 44100, 28224},   // (500 + 140) ms
        {NoteTechnique::Normal, 10, 44100, 11466},    // held part at least 120 ms
        {NoteTechnique::Normal, 20000, 8000, 65120},  // at most 8000 ms
        {NoteTechnique::Ghost, 500, 44100, 7497},     // (140 + 30) ms
        {NoteTechnique::Ghost, 10, 44100, 4190},      // (65 + 30) ms
        {NoteTechnique::Slap, 100, 1000, 2080},       // rate raised to 8000 Hz
    };
    for (const auto& c : cases) {
        const auto samples = synthesized_bass_note(40, 127, c.technique, c.duration, c.rate);
        EXPECT_EQ(samples.size(), c.samples) << c.duration;
        EXPECT_TRUE(std::ranges::all_of(samples, [](float s) { return std::abs(s) <= 0.96f; }));
        // The level limit above would also pass for an all-zero result, so at least one sample has
        // to sound.
        EXPECT_TRUE(std::ranges::any_of(samples, [](float s) { return s != 0.0f; }));
    }
}

}  // namespace
