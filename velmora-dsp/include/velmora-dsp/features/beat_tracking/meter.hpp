#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace velmora_dsp::features::beat_tracking::meter {

// What the meter decisions read of each spectrogram frame: how hard the low band (kick, bass
// notes), the middle band and the top band strike, and the pitch classes sounding.
struct FrameAccents {
    float low = 0.0f;   // below 150 Hz
    float mid = 0.0f;   // 150 Hz to 5 kHz
    float high = 0.0f;  // above 5 kHz
    float crack = 0.0f;  // 6.5 to 8 kHz, within the top band: a snare's noise, under most of the hats'
    float ring = 0.0f;   // the top band's level (not its rise): a snare's noise rings on after a hat's tick
    std::array<float, 12> chroma{};
};

// Gathers FrameAccents frame by frame from magnitude spectra of `frame_size` samples.
class AccentCurves {
public:
    AccentCurves(std::uint64_t bins, std::uint64_t frame_size, std::uint32_t sample_rate);
    void reserve(std::uint64_t frames) { frames_.reserve(frames); }
    void add(std::span<const float> frame);
    std::vector<FrameAccents> take() { return std::move(frames_); }
    // The last frame's log-compressed magnitudes, every bin below the top band.
    std::span<const float> compressed_front() const noexcept { return {previous_.data(), front_}; }

private:
    std::vector<std::pair<std::size_t, std::size_t>> chroma_bins_;  // (bin, pitch class), bins ascending
    std::size_t low_end_ = 0, mid_end_ = 0, crack_from_ = 0, crack_to_ = 0, used_ = 0;
    std::size_t front_ = 0;  // bins of the last frame compressed one by one
    std::vector<float> previous_, current_, top_;
    std::vector<FrameAccents> frames_;
    bool started_ = false;
};

// Where the frames lie: frame k covers the samples from k x hop; a beat at time t (seconds)
// is read from the frames around (t x rate - centre) / hop.
struct FrameClock {
    std::uint32_t sample_rate = 44100;
    std::uint64_t hop = 512;
    std::uint64_t centre = 0;  // samples from a frame's start to the sound it marks
};

// The tracked beats once the meter has been read: the tempo octave (every other beat dropped,
// or a beat added between each two), the beats moved half a beat when the drums sit between
// them, and the bar lines.
struct MeterReading {
    std::vector<float> beats;
    std::vector<float> downbeats;
    float factor = 1.0f;      // the tempo of the beats against the tracked tempo: 0.5, 1 or 2
    bool shifted = false;     // moved by half a beat
    // The drums' backbeat alone set which beats of two begin the bars (the chords only chose
    // between those two).
    bool bar_parity_from_drums = false;
};

// `beats` ascending (seconds), `bpm` their tempo; the octave is kept within [min_bpm, max_bpm].
MeterReading read_meter(std::span<const float> beats, float bpm, std::span<const FrameAccents> frames,
                        FrameClock clock, float min_bpm, float max_bpm);

}  // namespace velmora_dsp::features::beat_tracking::meter
