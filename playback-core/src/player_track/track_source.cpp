/*
 * Builds playable tracks from buffers or handles to resample, buffers or handles to read in place,
 * and frames already prepared. Builder visits the source and runs the matching maker over its
 * items in order. Sources read in place fall back to resampling when their rate differs from the
 * output's, and a sparse lane behind a handle is resampled part by part, keeping its gaps. The
 * first item that fails ends the build, and its error comes back with the tracks finished before
 * it.
 */
#include "playback-core/player_track/track_source.hpp"

#include <algorithm>
#include <cmath>

#include "resample-core/playback_frames.hpp"
#include "resample-core/source_frames.hpp"

namespace playback_core::player_track::source {
namespace {

std::expected<PlayerTrack, PlaybackError> prepare(const pcm_core::AudioBuffer& buffer, std::uint32_t rate,
                                                  std::optional<std::string> name) {
    if (buffer.channel_count() == 1) {
        // The synth lane, a mono song: one channel, the very samples the stereo preparation
        // gives on each side.
        auto samples = resample_core::prepared::storage::buffers::prepare_playback_left(buffer, rate);
        if (!samples) return std::unexpected(from_resample_error(samples.error()));
        return MonoTrack{std::move(*samples), std::move(name)};
    }
    auto frames = resample_core::prepared::storage::buffers::prepare_playback_frames(buffer, rate);
    if (!frames) return std::unexpected(from_resample_error(frames.error()));
    // Both sides are cut to the shorter one, because track_frames takes the length from the left
    // side alone.
    const std::size_t n = std::min(frames->left.size(), frames->right.size());
    frames->left.resize(n);
    frames->right.resize(n);
    return PreparedTrack{std::move(frames->left), std::move(frames->right), std::move(name)};
}

// The lane's parts at the output rate, each resampled on its own; its silence stays silence.
std::expected<PlayerTrack, PlaybackError> sparse_track(pcm_core::SharedAudioBuffer handle, std::uint32_t rate) {
    // Both callers test sparse_lane() first, so there is a lane to dereference. The lane is
    // reached through the handle, which is therefore moved only in the return statements.
    const pcm_core::SparseLane& lane = *handle.sparse_lane();
    // Checked before the ratio, which would otherwise divide by zero or come out as zero.
    if (lane.sample_rate == 0 || rate == 0)
        return std::unexpected(from_resample_error(resample_core::error::ResampleError::unsupported_sample_rate(0)));
    // At equal rates nothing is resampled, and the track simply keeps the handle.
    if (lane.sample_rate == rate) return SparseTrack{std::move(handle), std::nullopt};
    const double ratio = static_cast<double>(rate) / static_cast<double>(lane.sample_rate);
    // The length and the part starts are each scaled from their own source position, so rounding
    // does not add up from part to part. From 44100 to 48000 Hz, a lane of 44100 frames becomes
    // 48000, and a part at frame 1000 starts at 1088.
    pcm_core::SparseLane out{static_cast<std::uint64_t>(std::llround(static_cast<double>(lane.frames) * ratio)), rate, {}};
    for (const pcm_core::LanePart& part : lane.parts) {
        // One channel: the lane is mono and is read as both. The part is read in place (a copy
        // of it would double what a long lane holds while it is prepared).
        auto samples = resample_core::prepared::storage::buffers::prepare_playback_mono(part.samples, lane.sample_rate, rate);
        if (!samples) return std::unexpected(from_resample_error(samples.error()));
        const auto start = static_cast<std::uint64_t>(std::llround(static_cast<double>(part.start) * ratio));
        // Stopping instead of skipping relies on the parts being in order of start. It also keeps
        // out.frames - start below from going under zero.
        if (start >= out.frames) break;
        // If the previous part starts at 100 with 51 samples, it runs up to 151; a new part at 150
        // cuts it to 50, so the parts never overlap.
        if (!out.parts.empty() && start < out.parts.back().start + out.parts.back().samples.size())
            out.parts.back().samples.resize(start - out.parts.back().start);  // rounding made them touch
        // The minimum means that this only cuts a part running past the lane's end and never pads
        // one.
        samples->resize(std::min<std::uint64_t>(samples->size(), out.frames - start));
        out.parts.push_back({start, std::move(*samples)});
    }
    return SparseTrack{std::move(handle), std::move(out)};
}

std::expected<void, PlaybackError> check(const pcm_core::AudioBuffer& buffer) {
    auto checked = resample_core::prepared::source::frames::validate_playback_source(buffer);
    if (!checked) return std::unexpected(from_resample_error(checked.error()));
    return {};
}

std::expected<PlayerTrack, PlaybackError> direct_track(NamedBuffer item, std::uint32_t rate) {
    if (auto ok = check(item.buffer); !ok) return std::unexpected(ok.error());
    if (item.buffer.sample_rate != rate) return prepare(item.buffer, rate, std::move(item.name));
    // Made before the buffer is moved into the track, since it reads the buffer's channel and
    // sample counts.
    const frames::FrameReader reader = frames::make_frame_reader(item.buffer);
    return DirectTrack{std::move(item.buffer), reader};
}

struct Builder {
    std::uint32_t rate;
    std::vector<PlayerTrack> built;

    // Moves each item into make, so a source buffer or handle that the track does not keep is
    // released before the next item is prepared. On failure the finished tracks pass to the
    // caller, who then decides when they are freed.
    template <class Item, class Make>
    std::expected<std::vector<PlayerTrack>, TrackBuildFailure> each(std::vector<Item>& items, Make make) {
        built.reserve(items.size());
        for (Item& item : items) {
            auto track = make(std::move(item));
            if (!track) return std::unexpected(TrackBuildFailure{std::move(track.error()), std::move(built)});
            built.push_back(std::move(*track));
        }
        // built is a member, so returning it without the move would not move it out of the
        // Builder.
        return std::move(built);
    }

    auto operator()(ResampledBuffers& s) {
        return each(s.items, [&](NamedBuffer item) { return prepare(item.buffer, rate, std::move(item.name)); });
    }
    auto operator()(ResampledHandles& s) {
        // The handle goes once its samples are prepared.
        return each(s.items, [&](NamedHandle item) -> std::expected<PlayerTrack, PlaybackError> {
            if (item.handle.sparse_lane()) return sparse_track(std::move(item.handle), rate);
            return prepare(item.handle.audio(), rate, std::move(item.name));
        });
    }
    auto operator()(DirectBuffers& s) {
        return each(s.items, [&](NamedBuffer item) { return direct_track(std::move(item), rate); });
    }
    auto operator()(SharedHandles& s) {
        return each(s.items, [&](NamedHandle item) {
            return build_shared_track(std::move(item.name), std::move(item.handle), rate);
        });
    }
    auto operator()(PreparedFramesList& s) {
        // The samples are taken as they are, with no use of the rate, so the caller has to supply
        // them at the output rate already.
        return each(s.items, [](PreparedFrames item) -> std::expected<PlayerTrack, PlaybackError> {
            return PreparedTrack{std::move(item.left), std::move(item.right), std::move(item.name)};
        });
    }
};

}  // namespace

std::size_t track_source_size(const TrackSource& source) noexcept {
    return std::visit([](const auto& s) { return s.items.size(); }, source);
}

std::expected<std::vector<PlayerTrack>, TrackBuildFailure> build_player_tracks(TrackSource source,
                                                                               std::uint32_t output_rate) {
    // The source is passed as an lvalue because the Builder overloads take non-const references
    // and empty its items.
    return std::visit(Builder{output_rate, {}}, source);
}

std::expected<PlayerTrack, PlaybackError> build_shared_track(std::optional<std::string> name,
                                                             pcm_core::SharedAudioBuffer handle,
                                                             std::uint32_t output_rate) {
    if (handle.sparse_lane()) return sparse_track(std::move(handle), output_rate);
    const pcm_core::AudioBuffer& buffer = handle.audio();
    if (auto ok = check(buffer); !ok) return std::unexpected(ok.error());
    if (buffer.sample_rate != output_rate) return prepare(buffer, output_rate, std::move(name));
    // The reader is made while the handle is still here. A resampled track, by contrast, does not
    // keep the handle at all.
    const frames::FrameReader reader = frames::make_frame_reader(buffer);
    return SharedTrack{std::move(handle), reader};
}

}  // namespace playback_core::player_track::source
