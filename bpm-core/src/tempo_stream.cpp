#include <algorithm>

#include "bpm-core/candidates.hpp"
#include "bpm-core/tempo.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "tempo_mono.hpp"
#include "velmora-dsp/frame_sums.hpp"

namespace bpm_core {

void TempoStream::start(std::uint32_t sample_rate, std::uint64_t channels,
                        std::optional<std::uint64_t> expected_frames) {
    sample_rate_ = sample_rate;
    channels_ = channels;
    mono_.clear();
    part_.clear();
    onset_sums_.clear();
    if (!expected_frames || *expected_frames > mono_.max_size()) return;
    // Plain pages: asking for large ones makes the kernel compact memory to find them, which
    // costs more than it saves once the machine's memory is fragmented.
    try {
        mono_.reserve(static_cast<std::size_t>(*expected_frames));
    } catch (const std::exception&) {
        // Only a head start: the list grows as blocks come.
    }
}

void TempoStream::append(std::span<const float> block) {
    if (channels_ == 0 || block.empty()) return;
    if (channels_ == 1) {
        mono_.insert(mono_.end(), block.begin(), block.end());
        sum_onset_frames(64);
        return;
    }
    const auto c = static_cast<std::size_t>(channels_);
    if (!part_.empty()) {
        const std::size_t wanted = std::min(c - part_.size(), block.size());
        part_.insert(part_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(wanted));
        block = block.subspan(wanted);
        if (part_.size() < c) return;
        mono_.push_back(0.0f);
        pcm_core::downmix_frames(part_.data(), 1, c, &mono_.back());
        part_.clear();
    }
    // Through a small scratch block that stays in cache: growing the song-long list by resize
    // would zero its fresh pages only to overwrite them.
    const std::size_t frames = block.size() / c;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, scratch_frames);
        scratch_.resize(scratch_frames);
        pcm_core::downmix_frames(block.data() + done * c, n, c, scratch_.data());
        mono_.insert(mono_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
        done += n;
    }
    part_.assign(block.begin() + static_cast<std::ptrdiff_t>(frames * c), block.end());
    sum_onset_frames(64);
}

// In runs of at least `at_least` frames, so that the sums can go side by side.
void TempoStream::sum_onset_frames(std::size_t at_least) {
    using namespace velmora::candidates::algorithm;
    if (mono_.size() < onset_frame) return;
    const std::size_t complete = (mono_.size() - onset_frame) / onset_hop + 1;
    const std::size_t from = onset_sums_.size();
    if (complete < from + at_least) return;
    onset_sums_.resize(complete);
    velmora_dsp::frame_square_sums(mono_.data() + from * onset_hop, complete - from, onset_hop, onset_frame,
                                   onset_sums_.data() + from);
}

std::expected<TempoAnalysis, std::string> analyze_tempo(TempoStream&& song, BpmRange range) {
    song.part_ = {};
    song.sum_onset_frames(1);
    return analyze_mono(std::move(song.mono_), song.sample_rate_, range, std::move(song.onset_sums_));
}

}  // namespace bpm_core
