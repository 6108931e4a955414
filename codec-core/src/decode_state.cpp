/*
 * Checks decoded blocks against the limits, converts them to interleaved f32 and hands them to a
 * sink. A DecodeState expects reserve_declared before the first block, then append_decoded_packet
 * for each block, then finish_stream or finish. It starts its sink once, ahead of the first take,
 * and advances its counters after the sink has accepted a block. BufferSink gathers the samples in
 * one vector whose growth is capped by a limit that start works out. Size arithmetic is done in
 * 128 bits or with overflow checks, because the figures come from the input.
 */
#include "decode_state.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace codec_core::audio::decode {
namespace {

using u128 = unsigned __int128;

// Far above any codec's output per byte (low-rate speech codecs give about 64).
constexpr std::uint64_t kMaxSamplesPerEncodedByte = 256;

// Converts the block into `out` (frames x channels floats) in frame order.
void convert_decoder_format(float* out, const DecodedBlock& b) {
    const std::uint64_t n = b.frames;
    const std::uint64_t c = b.channels;
    // Takes the stored type as a template argument and the scaling as a callable, so the planar
    // and interleaved loops are written once for all formats.
    auto run = [&]<class T>(auto convert) {
        if (!b.planar) {
            const T* src = reinterpret_cast<const T*>(b.planes[0]);
            for (std::uint64_t k = 0; k < n * c; ++k) out[k] = convert(src[k]);
            return;
        }
        // Each channel has its own plane, and sample f of channel ch lands at f * c + ch: in
        // stereo, frame 3 of channel 1 goes to out[7].
        for (std::uint64_t ch = 0; ch < c; ++ch) {
            const T* src = reinterpret_cast<const T*>(b.planes[ch]);
            for (std::uint64_t f = 0; f < n; ++f) out[f * c + ch] = convert(src[f]);
        }
    };
    switch (b.format) {
        case SampleFormat::u8:
            // Unsigned 8-bit is centred on 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
            // 0.9921875.
            run.operator()<std::uint8_t>([](std::uint8_t x) { return static_cast<float>(x) * 0x1p-7f - 1.0f; });
            break;
        case SampleFormat::s16:
            // -32768 becomes exactly -1.0 and 16384 becomes 0.5; the largest value, 32767, stays
            // just below 1.0.
            run.operator()<std::int16_t>([](std::int16_t x) { return static_cast<float>(x) * 0x1p-15f; });
            break;
        case SampleFormat::s32:
            // A double holds any int32 exactly, so the value is rounded once, on the way to float.
            run.operator()<std::int32_t>(
                [](std::int32_t x) { return static_cast<float>(static_cast<double>(x) / 2147483648.0); });
            break;
        case SampleFormat::s64:
            run.operator()<std::int64_t>(
                [](std::int64_t x) { return static_cast<float>(static_cast<double>(x) * 0x1p-63); });
            break;
        case SampleFormat::f32:
            run.operator()<float>([](float x) { return x; });
            break;
        case SampleFormat::f64:
            run.operator()<double>([](double x) { return static_cast<float>(x); });
            break;
        // Container formats do not arrive here, because convert_block sends them to
        // convert_raw_format.
        default:
            break;
    }
}

template <class T>
T load(const std::uint8_t* p, bool big_endian) noexcept {
    T v;
    // Copied rather than dereferenced because p may be unaligned for T, as when a packet's data
    // starts at an odd address.
    std::memcpy(&v, p, sizeof v);
    // Swaps only when the data's byte order differs from the host's.
    if (big_endian != (std::endian::native == std::endian::big)) v = std::byteswap(v);
    return v;
}

// 24 bits placed in the top of an int32, as the decoder hands them over.
std::int32_t load_s24(const std::uint8_t* p, bool big_endian) noexcept {
    // b0 is the least significant byte in either order. Little-endian bytes 01 02 03 give
    // 0x03020100; the sample's top bit lands in the int32's sign bit, so no separate sign
    // extension is needed.
    const std::uint32_t b0 = big_endian ? p[2] : p[0], b1 = p[1], b2 = big_endian ? p[0] : p[2];
    return static_cast<std::int32_t>((b0 << 8) | (b1 << 16) | (b2 << 24));
}

// x / 2^31 rounded to f32. Scaling by a power of two commutes with rounding, so this is the
// decoder path's double division to the bit.
float from_s32(std::int32_t x) noexcept { return static_cast<float>(x) * 0x1p-31f; }

// Raw interleaved samples straight from the container's bytes.
void convert_raw_format(float* out, const DecodedBlock& b) {
    // Cannot wrap: append_decoded_packet has checked this same product for overflow before it
    // converts.
    const std::uint64_t count = b.frames * b.channels;
    const std::uint8_t* src = b.planes[0];
    // Width is the distance in bytes between samples. It is given apart from the type because
    // 24-bit samples have no C++ type of their size.
    auto run = [&]<std::size_t Width>(auto convert) {
        for (std::uint64_t k = 0; k < count; ++k) out[k] = convert(src + k * Width);
    };
    switch (b.format) {
        case SampleFormat::s8:
            run.operator()<1>([](const std::uint8_t* p) {
                // Adding 128 modulo 256 maps signed to unsigned 8-bit: -128 becomes 0 and then
                // -1.0, 0 becomes 128 and then 0.0.
                const auto offset = static_cast<std::uint8_t>(*p + 128u);
                return static_cast<float>(offset) * 0x1p-7f - 1.0f;
            });
            break;
        case SampleFormat::s16le:
        case SampleFormat::s16be: {
            const bool be = b.format == SampleFormat::s16be;
            run.operator()<2>([be](const std::uint8_t* p) { return static_cast<float>(load<std::int16_t>(p, be)) * 0x1p-15f; });
            break;
        }
        case SampleFormat::s24le:
        case SampleFormat::s24be: {
            const bool be = b.format == SampleFormat::s24be;
            run.operator()<3>([be](const std::uint8_t* p) { return from_s32(load_s24(p, be)); });
            break;
        }
        case SampleFormat::s32le:
        case SampleFormat::s32be: {
            const bool be = b.format == SampleFormat::s32be;
            run.operator()<4>([be](const std::uint8_t* p) { return from_s32(load<std::int32_t>(p, be)); });
            break;
        }
        case SampleFormat::f32le:
        case SampleFormat::f32be: {
            const bool be = b.format == SampleFormat::f32be;
            // std::byteswap takes integers, so the bits are loaded and swapped as an integer and
            // reinterpreted as a float afterwards.
            run.operator()<4>([be](const std::uint8_t* p) { return std::bit_cast<float>(load<std::uint32_t>(p, be)); });
            break;
        }
        case SampleFormat::f64le:
        case SampleFormat::f64be: {
            const bool be = b.format == SampleFormat::f64be;
            run.operator()<8>(
                [be](const std::uint8_t* p) { return static_cast<float>(std::bit_cast<double>(load<std::uint64_t>(p, be))); });
            break;
        }
        default:
            break;
    }
}

void convert_block(float* out, const DecodedBlock& b) {
    // Raw u8 packets take the decoder branch too: a single byte has no byte order, and u8 sits
    // before s8 in the enum.
    if (!is_container_format(b.format)) return convert_decoder_format(out, b);
    convert_raw_format(out, b);
}

// The most samples a stream of this format may hold. With 2 channels at 48000 Hz, 10 seconds,
// max_frames 400000 and max_samples 1000000, the duration allows 480000 frames, max_frames cuts
// that to 400000, and the result is 800000 samples.
u128 capacity_limit_of(std::uint64_t channels, std::uint32_t rate, const DecodeLimits& limits) {
    const u128 duration_frames = u128(rate) * limits.max_duration_secs;
    return std::min<u128>(u128(channels) * std::min<u128>(duration_frames, limits.max_frames), limits.max_samples);
}

CodecError duration_exceeded(unsigned __int128 actual, unsigned __int128 limit) {
    return CodecError::limit_exceeded("decoded duration frame count", actual, limit);
}

}  // namespace

// Depends on the order of the enumerators: a new raw format must be placed after s8 and a new
// decoder format before it.
bool is_container_format(SampleFormat format) noexcept { return format >= SampleFormat::s8; }

std::size_t sample_bytes(SampleFormat format) noexcept {
    // Has no default, so a compiler that warns about unhandled enumerators points here when a
    // format is added. The 0 below is for values outside the enum.
    switch (format) {
        case SampleFormat::u8:
        case SampleFormat::s8: return 1;
        case SampleFormat::s16:
        case SampleFormat::s16le:
        case SampleFormat::s16be: return 2;
        case SampleFormat::s24le:
        case SampleFormat::s24be: return 3;
        case SampleFormat::s32:
        case SampleFormat::f32:
        case SampleFormat::s32le:
        case SampleFormat::s32be:
        case SampleFormat::f32le:
        case SampleFormat::f32be: return 4;
        case SampleFormat::s64:
        case SampleFormat::f64:
        case SampleFormat::f64le:
        case SampleFormat::f64be: return 8;
    }
    return 0;
}

std::expected<void, CodecError> check_sample_rate(std::uint32_t rate, const DecodeLimits& limits) {
    // Both bounds are inclusive.
    if (rate < limits.min_sample_rate || rate > limits.max_sample_rate) {
        return std::unexpected(CodecError::invalid_input("decoded sample rate " + std::to_string(rate) +
                                                         " Hz is outside " + std::to_string(limits.min_sample_rate) +
                                                         "..=" + std::to_string(limits.max_sample_rate) + " Hz"));
    }
    return {};
}

std::expected<void, CodecError> check_channel_count(std::uint64_t channels, const DecodeLimits& limits) {
    // Zero channels is malformed input rather than an exceeded limit, so it gets a different kind
    // of error.
    if (channels == 0) return std::unexpected(CodecError::invalid_input("decoded audio contains no channels"));
    if (channels > limits.max_channels) {
        return std::unexpected(CodecError::limit_exceeded("decoded channel count", channels, limits.max_channels));
    }
    return {};
}

// Judges what the header declares and lets absent items pass, since append_decoded_packet checks
// the real figures of each block again.
std::expected<void, CodecError> check_track(const TrackInfo& track, const DecodeLimits& limits) {
    if (track.sample_rate) {
        if (auto r = check_sample_rate(*track.sample_rate, limits); !r) return r;
    }
    if (track.channels) {
        if (auto r = check_channel_count(*track.channels, limits); !r) return r;
    }
    // The whole length and the largest packet face the same bounds, as one packet alone may not
    // exceed what the whole decode may hold.
    for (const auto& count : {track.total_frames, track.max_packet_frames}) {
        if (!count) continue;
        if (*count > limits.max_frames) {
            return std::unexpected(CodecError::limit_exceeded("decoded frame count", *count, limits.max_frames));
        }
        if (track.sample_rate) {
            // At 48000 Hz and a limit of 60 seconds this is 2880000 frames, and a count of 2880001
            // is refused. The 128-bit product keeps a large duration limit from wrapping.
            const u128 frame_limit = u128(*track.sample_rate) * limits.max_duration_secs;
            if (frame_limit < *count) return std::unexpected(duration_exceeded(*count, frame_limit));
        }
        if (track.channels) {
            const u128 samples = u128(*count) * *track.channels;
            if (samples > limits.max_samples) {
                return std::unexpected(CodecError::limit_exceeded("decoded sample count", samples, limits.max_samples));
            }
        }
    }
    return {};
}

// own_ is declared before sink_ in the class and so is initialised first, which lets sink_ take
// its pointer.
DecodeState::DecodeState(const TrackInfo& track, const DecodeLimits& limits)
    : channels_(track.channels),
      sample_rate_(track.sample_rate),
      limits_(limits),
      own_(std::make_unique<BufferSink>(limits)),
      sink_(own_.get()) {}

// Runs the checks first, then starts the sink if needed, converts, hands over and counts. A block
// that fails a check reaches neither the sink nor the counters.
std::expected<void, CodecError> DecodeState::append_decoded_packet(const DecodedBlock& b) {
    const std::uint64_t c = b.channels;
    const std::uint32_t r = b.sample_rate;
    if (auto e = check_sample_rate(r, limits_); !e) return e;
    if (auto e = check_channel_count(c, limits_); !e) return e;
    // A value given by the track or by an earlier block is binding, so even the first block must
    // agree with what the track declared.
    if ((channels_ && *channels_ != c) || (sample_rate_ && *sample_rate_ != r)) {
        return std::unexpected(
            CodecError::decode("decoded stream changed sample rate or channel count between packets"));
    }
    // Fills in whatever the track left open, and from here on the format is fixed for the rest of
    // the stream.
    channels_ = c;
    sample_rate_ = r;

    std::uint64_t cap_samples = 0, block_samples = 0, total_frames = 0, total_samples = 0;
    // Judges the room the block claims to have as well as the frames in it. The builtin returns
    // true when the product does not fit 64 bits.
    if (__builtin_mul_overflow(b.capacity, c, &cap_samples)) {
        return std::unexpected(CodecError::invalid_input("decoded packet capacity multiplication overflowed"));
    }
    if (b.capacity > limits_.max_frames) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded packet frame capacity", b.capacity, limits_.max_frames));
    }
    if (cap_samples > limits_.max_samples) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded packet sample capacity", cap_samples, limits_.max_samples));
    }
    if (__builtin_mul_overflow(b.frames, c, &block_samples)) {
        return std::unexpected(CodecError::invalid_input("decoded packet frame/channel multiplication overflowed"));
    }
    // The new totals stay in locals until the sink has taken the block.
    if (__builtin_add_overflow(frames_, b.frames, &total_frames)) {
        return std::unexpected(CodecError::invalid_input("decoded frame count overflowed"));
    }
    if (__builtin_add_overflow(samples_, block_samples, &total_samples)) {
        return std::unexpected(CodecError::invalid_input("decoded sample count overflowed"));
    }
    if (total_frames > limits_.max_frames) {
        return std::unexpected(CodecError::limit_exceeded("decoded frame count", total_frames, limits_.max_frames));
    }
    const u128 duration_frames = u128(r) * limits_.max_duration_secs;
    if (duration_frames < total_frames) return std::unexpected(duration_exceeded(total_frames, duration_frames));
    const u128 frame_samples = u128(total_frames) * c;
    if (frame_samples > limits_.max_samples) {
        return std::unexpected(CodecError::limit_exceeded("decoded sample count", frame_samples, limits_.max_samples));
    }
    if (total_samples > limits_.max_samples) {
        return std::unexpected(CodecError::limit_exceeded("decoded sample count", total_samples, limits_.max_samples));
    }
    // The first block to pass the checks starts the sink, so the sink is told the format actually
    // decoded.
    if (!started_) {
        if (auto e = start_sink(r, c); !e) return e;
    }

    // The scratch buffer grows but does not shrink, so that later packets can reuse it.
    if (block_.size() < block_samples) {
        try {
            // Tested before the cast, which could otherwise cut the count down to a small size.
            // The throw joins a real allocation failure in the handler below.
            if (block_samples > block_.max_size()) throw std::bad_alloc();
            block_.resize(static_cast<std::size_t>(block_samples));
        } catch (const std::exception&) {
            return std::unexpected(CodecError::allocation_failed("decoded audio samples", u128(block_samples) * 4));
        }
    }
    convert_block(block_.data(), b);
    // The length is given explicitly because block_ may be longer than this packet: 2048 samples
    // after a packet of 4096 fill only its first half.
    if (auto e = sink_->take(std::span<const float>(block_.data(), static_cast<std::size_t>(block_samples))); !e) {
        return e;
    }
    // Counted after take succeeds, so frames() covers just what the sink accepted.
    frames_ = total_frames;
    samples_ = total_samples;
    return {};
}

std::expected<void, CodecError> DecodeState::start_sink(std::uint32_t rate, std::uint64_t channels) {
    // Set before the call, so a sink whose start failed is not started a second time by a later
    // call.
    started_ = true;
    return sink_->start(StreamFormat{rate, channels, expected_frames_, declared_frames_});
}

// Must run before the first block: expected_frames_ reaches the sink through start, which happens
// once.
void DecodeState::reserve_declared(const TrackInfo& track, std::uint64_t encoded_bytes) {
    // The declared count is passed to the sink even if it proves implausible; expected_frames_,
    // which drives reservations, is set only after both tests below.
    declared_frames_ = track.total_frames;
    if (!track.total_frames || !track.channels || !track.sample_rate) return;
    const u128 declared = u128(*track.total_frames) * *track.channels;
    // Only within the limits, and only for what so many encoded bytes could plausibly hold.
    if (declared > capacity_limit_of(*track.channels, *track.sample_rate, limits_)) return;
    // 1000 encoded bytes allow 256000 samples. A header claiming 200000 stereo frames, or 400000
    // samples, gets no reservation, and the buffer grows as samples really arrive.
    if (declared > u128(encoded_bytes) * kMaxSamplesPerEncodedByte) return;
    expected_frames_ = track.total_frames;
    if (own_) own_->reserve_ahead(declared);
}

std::expected<StreamedAudio, CodecError> DecodeState::finish_stream() {
    const std::uint32_t rate = sample_rate_.value_or(44100);
    const std::uint64_t channels = channels_.value_or(2);
    if (auto e = check_sample_rate(rate, limits_); !e) return std::unexpected(e.error());
    if (auto e = check_channel_count(channels, limits_); !e) return std::unexpected(e.error());
    // No block arrived, yet the sink still learns a format, so an empty stream looks like any
    // other to it.
    if (!started_) {
        if (auto e = start_sink(rate, channels); !e) return std::unexpected(e.error());
    }
    // The declared length and codec slack are left blank here, because decode_stream_to fills them
    // in from what it knows of the container.
    return StreamedAudio{rate, channels, frames_, std::nullopt, 0};
}

std::expected<pcm_core::AudioBuffer, CodecError> DecodeState::finish() && {
    auto done = finish_stream();
    if (!done) return std::unexpected(done.error());
    // Moves the samples out, which is why finish needs an rvalue. A state that writes to a
    // caller's sink has no buffer and gives an empty one.
    std::vector<float> samples = own_ ? std::move(*own_).release() : std::vector<float>{};
    return interleaved_buffer(done->sample_rate, done->channels, std::move(samples));
}

std::expected<void, CodecError> BufferSink::start(const StreamFormat& format) {
    // The limit is 0 until start runs, so a take before it refuses any block that is not empty.
    capacity_limit_ = capacity_limit_of(format.channels, format.sample_rate, limits_);
    if (format.expected_frames) reserve_ahead(u128(*format.expected_frames) * format.channels);
    return {};
}

void BufferSink::reserve_ahead(u128 samples) noexcept {
    if (samples <= samples_.capacity()) return;
    try {
        // Comes before the narrowing cast, which would drop the high bits of a 128-bit count and
        // reserve the wrong amount.
        if (samples > samples_.max_size()) return;
        samples_.reserve(static_cast<std::size_t>(samples));
    } catch (const std::exception&) {
        // Only a head start: growing block by block still works.
    }
}

std::expected<void, CodecError> BufferSink::take(std::span<const float> block) {
    // Room is made first, so the insert below does not need to reallocate, and running out of
    // memory comes back as an error instead of an exception.
    if (auto e = reserve_samples(u128(samples_.size()) + block.size()); !e) return e;
    samples_.insert(samples_.end(), block.begin(), block.end());
    return {};
}

std::expected<void, CodecError> BufferSink::reserve_samples(u128 needed) {
    const u128 limit = capacity_limit_;
    if (needed > limit) return std::unexpected(CodecError::limit_exceeded("decoded sample capacity", needed, limit));
    const u128 capacity = samples_.capacity();
    if (capacity >= needed) return {};
    // Doubles to keep the number of copies low but stops at the limit: capacity 1000, 1200 needed
    // and a limit of 1500 give max(2000, 1200) = 2000, cut to 1500. Since needed is within the
    // limit, the result is always enough.
    const u128 grown = std::min(limit, std::max(2 * capacity, needed));
    try {
        if (grown > samples_.max_size()) throw std::bad_alloc();
        samples_.reserve(static_cast<std::size_t>(grown));
    } catch (const std::bad_alloc&) {
        // The count is in samples and the error speaks of bytes, hence four per float.
        return std::unexpected(CodecError::allocation_failed("decoded audio samples", grown * 4));
    } catch (const std::length_error&) {
        return std::unexpected(CodecError::allocation_failed("decoded audio samples", grown * 4));
    }
    return {};
}

pcm_core::AudioBuffer interleaved_buffer(std::uint32_t rate, std::uint64_t channels, std::vector<float> samples) {
    pcm_core::ChannelLayout layout = channels == 1   ? pcm_core::ChannelLayout{pcm_core::Mono{}}
                                     : channels == 2 ? pcm_core::ChannelLayout{pcm_core::Stereo{}}
                                                     : pcm_core::ChannelLayout{pcm_core::Multi{channels}};
    return pcm_core::AudioBuffer{layout, std::move(samples), rate, false};
}

}  // namespace codec_core::audio::decode
