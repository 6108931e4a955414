#pragma once

#include <array>
#include <span>

#include "tonality-core/chord/spectral/records.hpp"
#include "tonality-core/chord/spectral/song_chords.hpp"
#include "tonality-core/key/key_segments.hpp"

// The song's key from its chords. Chroma windows alone confuse a key with its relative and
// parallel keys: a loud bass adds the major third of every root through its fifth partial, and
// the relative keys share one scale. The chord sequence tells them apart by which chords
// belong to the key (the major dominant and leading-tone chord of a minor key included), on
// which chord and bass note the music rests, and where dominants resolve.
namespace tonality_core::key {

// Evidence per key, in key order (C major, C minor, C# major …); higher is better.
struct ChordKeyEvidence {
    std::array<float, 24> score{};
    float chord_seconds = 0.0f;  // weighted time of the chords that counted
};

ChordKeyEvidence chord_key_evidence(std::span<const chord::spectral::ChordSegment> chords);

// The tracked key stays unless the chords speak clearly for another; without chords to go on
// it always stays. `bass_line` holds the transcribed bass line's note time per pitch class (all
// zero when there are no notes yet): keys whose scale it plays clearly against are passed over.
KeyEstimate settle_song_key(const KeyEstimate& tracked, std::span<const KeySegment> segments,
                            std::span<const chord::spectral::ChordSegment> chords,
                            const std::array<float, 12>& song_chroma, const std::array<float, 12>& bass_line = {});

// The chords' moves from a major dominant (V, V7) straight onto the key's tonic chord, and the
// mean confidence of the chords in them: a key its chords resolve onto again and again is
// plainly held, however thinly its tones fit any key profile.
struct DominantResolutions {
    std::size_t count = 0;
    float confidence = 0.0f;
};

DominantResolutions dominant_resolutions(const KeyEstimate& key, std::span<const chord::spectral::ChordSegment> chords);

// The mean confidence of the key's tonic, subdominant and dominant chords (i, iv and v or V in
// minor; I, IV and V in major) when each holds a share of the chord time and nearly all of it
// lies in the key's scale (`key_scale`); 0 otherwise. A loop whose tones spread over two scales
// (a minor ii-iv-i-v brings the dorian sixth beside the minor sixth) fits no key profile well,
// yet its three primary chords plainly hold its key.
float primary_chords_confidence(const KeyEstimate& key, std::span<const chord::spectral::ChordSegment> chords);

// The pitch classes the chords of a song in `key` use: its scale, a minor key's raised seventh
// (its major dominant), and the tone a modal loop borrows when the chords read without the key
// dwell on its chord (a major key's flat seventh under bVII, a minor key's major sixth under a
// dorian IV), in place of the tone beside it unless a chord holds that one too. All pitch
// classes for a song without a key.
chord::spectral::KeyScale key_scale(const KeyEstimate& key, std::span<const chord::spectral::ChordSegment> chords);

}  // namespace tonality_core::key
