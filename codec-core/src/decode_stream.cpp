/*
 * Decodes audio containers with FFmpeg, reading through callbacks on a ByteSource.
 * decode_stream_to opens the container, picks one audio stream, checks what it declares, opens its
 * decoder and then feeds packets one by one to a StreamDecoder. That class turns each packet into
 * blocks, either through the decoder or straight from raw PCM bytes, and passes them to
 * DecodeState, which checks, converts and hands them to the sink. At the end of input the decoder
 * is drained before the stream is finished, because it may still hold frames. decode_stream is the
 * same run collected into one buffer.
 */
#include "decode_stream.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "decode_state.hpp"

namespace codec_core::audio::decode {
namespace {

constexpr int kReadBufferBytes = 65536;

// Single-file audio containers only: playlist, concat and image-sequence readers would open
// further files or URLs named inside the input.
constexpr const char* kAllowedFormats =
    "wav,w64,aiff,mp3,flac,mov,ogg,caf,matroska,aac,ac3,eac3,dts,truehd,mlp,wv,ape,tta,tak,au,voc,"
    "amr,amrnb,amrwb,mpc,mpc8,asf,xwma,avi,shn,dsf,iff,rm,mp2";

// Several demuxers answer a malformed header with a bare -1, which reads as EPERM ("Operation
// not permitted"); nothing of ours returns EPERM, so it is named for what it is.
std::string framework_text(int err) {
    if (err == -1) err = AVERROR_INVALIDDATA;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror writes a generic text for codes it does not know, so its result needs no check.
    av_strerror(err, text, sizeof text);
    return text;
}

// No real audio file needs a single allocation this large; a header that declares a huge
// chunk fails at once instead of making the framework zero-fill gigabytes.
constexpr std::size_t kMaxFrameworkAllocation = std::size_t{256} << 20;

void configure_framework() {
    // The framework logs to stderr by default; this program prints nothing it did not ask for.
    static std::once_flag once;
    // Both settings are global to the process, so they also apply to other users of FFmpeg in it;
    // call_once keeps concurrent decodes from racing to set them.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxFrameworkAllocation);
    });
}

int error_number_of(const std::error_code& code) {
    // Codes in these categories are taken as errno values, which AVERROR negates: ENOENT, 2,
    // becomes -2. Numbers of other categories mean nothing to FFmpeg.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        return AVERROR(code.value());
    }
    // Compares through the category's own mapping, so a custom code equivalent to invalid_argument
    // keeps that meaning; other custom codes become a plain I/O error.
    if (code == std::errc::invalid_argument) return AVERROR(EINVAL);
    return AVERROR(EIO);
}

// Returns the number of bytes read or a negative error, and may give fewer bytes than asked for.
int read_callback(void* opaque, std::uint8_t* buf, int size) {
    auto* src = static_cast<source::ByteSource*>(opaque);
    auto got = src->read(std::span(reinterpret_cast<std::byte*>(buf), static_cast<std::size_t>(size)));
    if (!got) return error_number_of(got.error());
    // FFmpeg wants the end of input named by this code, not by a count of 0.
    if (*got == 0) return AVERROR_EOF;
    return static_cast<int>(*got);
}

std::int64_t seek_callback(void* opaque, std::int64_t offset, int whence) {
    auto* src = static_cast<source::ByteSource*>(opaque);
    // A question about the total size, not a seek, so the source's position must stay as it is.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(src->length());
    // A hint that may be combined with the origin; left in, it would make the comparisons below
    // fail.
    whence &= ~AVSEEK_FORCE;
    source::SeekFrom from = source::SeekFrom::start;
    if (whence == SEEK_CUR) from = source::SeekFrom::current;
    else if (whence == SEEK_END) from = source::SeekFrom::end;
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    auto pos = src->seek(offset, from);
    if (!pos) return error_number_of(pos.error());
    return static_cast<std::int64_t>(*pos);
}

// Answers each attempt by a demuxer to open a further resource with "access denied", so decoding
// reads from the given source alone.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EACCES); }

// avio_context_free does not release the buffer, so that goes first. It is taken from the context
// because FFmpeg may have replaced the one allocated at the start.
struct IoDeleter {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::optional<SampleFormat> sample_format_of(int format) {
    // Planar and packed variants map to the same sample type here; append_frame records the layout
    // separately.
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
        case AV_SAMPLE_FMT_U8: return SampleFormat::u8;
        case AV_SAMPLE_FMT_S16: return SampleFormat::s16;
        case AV_SAMPLE_FMT_S32: return SampleFormat::s32;
        case AV_SAMPLE_FMT_S64: return SampleFormat::s64;
        case AV_SAMPLE_FMT_FLT: return SampleFormat::f32;
        case AV_SAMPLE_FMT_DBL: return SampleFormat::f64;
        default: return std::nullopt;
    }
}

// The PCM codecs whose decoder only reorders bytes (and widens 24-bit and signed 8-bit
// samples): their packets convert straight from the container's bytes.
std::optional<SampleFormat> raw_format_of(AVCodecID codec) {
    // Codecs that need real decoding, such as A-law or anything compressed, fall to the default
    // and go through the decoder.
    switch (codec) {
        case AV_CODEC_ID_PCM_U8: return SampleFormat::u8;
        case AV_CODEC_ID_PCM_S8: return SampleFormat::s8;
        case AV_CODEC_ID_PCM_S16LE: return SampleFormat::s16le;
        case AV_CODEC_ID_PCM_S16BE: return SampleFormat::s16be;
        case AV_CODEC_ID_PCM_S24LE: return SampleFormat::s24le;
        case AV_CODEC_ID_PCM_S24BE: return SampleFormat::s24be;
        case AV_CODEC_ID_PCM_S32LE: return SampleFormat::s32le;
        case AV_CODEC_ID_PCM_S32BE: return SampleFormat::s32be;
        case AV_CODEC_ID_PCM_F32LE: return SampleFormat::f32le;
        case AV_CODEC_ID_PCM_F32BE: return SampleFormat::f32be;
        case AV_CODEC_ID_PCM_F64LE: return SampleFormat::f64le;
        case AV_CODEC_ID_PCM_F64BE: return SampleFormat::f64be;
        default: return std::nullopt;
    }
}

TrackInfo track_info_of(const AVFormatContext& fmt, const AVStream& st) {
    TrackInfo info;
    const AVCodecParameters& par = *st.codecpar;
    // FFmpeg uses 0 for an unknown rate, channel count or frame size; such values stay unset so
    // that check_track skips them.
    if (par.sample_rate > 0) info.sample_rate = static_cast<std::uint32_t>(par.sample_rate);
    if (par.ch_layout.nb_channels > 0) info.channels = static_cast<std::uint64_t>(par.ch_layout.nb_channels);
    // A duration guessed from the bit rate is no declared frame count.
    if (st.duration != AV_NOPTS_VALUE && st.duration >= 0 && par.sample_rate > 0 &&
        fmt.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        // Converts from the stream's time base to frames, rounding to the nearest: a duration of
        // 90000 in units of 1/90000 s at 48000 Hz gives 48000.
        info.total_frames = static_cast<std::uint64_t>(
            av_rescale_q_rnd(st.duration, st.time_base, AVRational{1, par.sample_rate}, AV_ROUND_NEAR_INF));
    }
    if (par.frame_size > 0) info.max_packet_frames = static_cast<std::uint64_t>(par.frame_size);
    return info;
}

class StreamDecoder {
public:
    // Borrows the codec context and the state, so both must outlive this object.
    StreamDecoder(AVCodecContext* codec, DecodeState& state, std::optional<SampleFormat> raw)
        : codec_(codec), state_(state), raw_(raw) {}

    // Sends one packet (nullptr drains) and appends every frame it yields.
    std::expected<void, CodecError> feed(const AVPacket* packet) {
        // Packets that carry side data (samples to skip, a parameter change) or flags beyond
        // the key flag, and empty ones, take the decoder's road, which knows what they mean.
        if (raw_ && packet && packet->size > 0 && packet->side_data_elems == 0 &&
            (packet->flags & ~AV_PKT_FLAG_KEY) == 0) {
            // Counted even if append_raw finds less than one frame in it, so a stream of such
            // scraps is reported as undecodable rather than empty.
            ++packets_;
            return append_raw(*packet);
        }
        // Only the decoder's road needs this, since a packet with side data does not qualify for
        // the raw one.
        if (packet) count_dropped(*packet);
        int r = avcodec_send_packet(codec_, packet);
        // The decoder's output is full and it has not taken the packet. Receiving the waiting
        // frames makes room, and then the same packet is sent again.
        if (r == AVERROR(EAGAIN)) {
            if (auto e = receive_all(); !e) return e;
            r = avcodec_send_packet(codec_, packet);
        }
        // Corrupt packets count too, which lets the caller tell a stream of garbage from one
        // without packets.
        if (packet) ++packets_;
        if (r == AVERROR_INVALIDDATA) return {};  // corrupt packet: skipped
        // AVERROR_EOF says the decoder has already been flushed, which is no failure here.
        if (r < 0 && r != AVERROR_EOF) return std::unexpected(CodecError::decode("Decode error: " + framework_text(r)));
        return receive_all();
    }

    std::uint64_t packets() const noexcept { return packets_; }

    // The frames a whole file may lack of its declared length (see DecodedAudio).
    std::uint64_t slack_frames(const AVCodecParameters& par) const noexcept {
        const AVCodecDescriptor* codec = avcodec_descriptor_get(par.codec_id);
        // A lossless codec gives back each sample it was given, so only samples dropped on the
        // container's orders can be absent.
        if (!codec || !(codec->props & AV_CODEC_PROP_LOSSY)) return dropped_;
        const std::uint64_t priming = par.initial_padding > 0 ? static_cast<std::uint64_t>(par.initial_padding) : 0;
        const std::uint64_t frame = par.frame_size > 0 ? static_cast<std::uint64_t>(par.frame_size) : 0;
        // The container and the codec parameters may both state the same delay, so the larger one
        // is used rather than the sum, plus one frame for the end. Dropped 2112, priming 1024,
        // frame size 1024 and largest frame 2048 give 2112 + 2048 = 4160.
        return std::max(dropped_, priming) + std::max(frame, largest_frame_);
    }

private:
    // The priming and padding the container tells the decoder to drop: samples the declared
    // length counts that no decode yields.
    void count_dropped(const AVPacket& packet) noexcept {
        std::size_t size = 0;
        const std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        // The first two little-endian 32-bit words are the samples to skip at the start and to
        // discard at the end; shorter data cannot hold both.
        if (!skip || size < 8) return;
        dropped_ += static_cast<std::uint64_t>(AV_RL32(skip)) + AV_RL32(skip + 4);
    }

    std::expected<void, CodecError> receive_all() {
        for (;;) {
            const int r = avcodec_receive_frame(codec_, frame_.get());
            // EAGAIN means the decoder wants more input and EOF that it is drained; either way
            // there is nothing more to fetch now.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            // A corrupt frame is passed over and the loop asks for the next one.
            if (r == AVERROR_INVALIDDATA) continue;
            if (r < 0) return std::unexpected(CodecError::decode("Decode error: " + framework_text(r)));
            auto appended = append_frame(*frame_);
            // Comes before the error check so that the frame's buffers are released on both paths;
            // frame_ itself is reused.
            av_frame_unref(frame_.get());
            if (!appended) return appended;
        }
    }

    // What the PCM decoder makes of a packet: whole frames only, a trailing part frame dropped,
    // a packet shorter than one frame refused as corrupt (and so skipped).
    std::expected<void, CodecError> append_raw(const AVPacket& packet) {
        const int channels = codec_->ch_layout.nb_channels;
        // Stereo 24-bit samples make 2 * 3 = 6 bytes a frame, so a packet of 20 bytes gives 3
        // frames and its last 2 bytes are left out.
        const std::size_t frame_bytes = static_cast<std::size_t>(channels > 0 ? channels : 0) * sample_bytes(*raw_);
        const auto size = static_cast<std::size_t>(packet.size);
        // Also keeps the division below from dividing by zero when the channel count is unknown.
        if (frame_bytes == 0 || size < frame_bytes) return {};
        DecodedBlock block;
        // An unknown rate becomes 0, which check_sample_rate refuses under limits that passed
        // validation.
        block.sample_rate = codec_->sample_rate > 0 ? static_cast<std::uint32_t>(codec_->sample_rate) : 0;
        block.channels = static_cast<std::uint64_t>(channels);
        block.frames = size / frame_bytes;
        block.capacity = block.frames;
        block.format = *raw_;
        const std::uint8_t* plane = packet.data;
        // Points at a local variable, which works because append_decoded_packet converts the
        // samples before it returns and keeps no pointer. Raw PCM is interleaved, so a single
        // plane is enough.
        block.planes = &plane;
        return state_.append_decoded_packet(block);
    }

    std::expected<void, CodecError> append_frame(const AVFrame& f) {
        const auto format = sample_format_of(f.format);
        if (!format) return std::unexpected(CodecError::decode("Decode error: unsupported sample format"));
        DecodedBlock block;
        block.sample_rate = f.sample_rate > 0 ? static_cast<std::uint32_t>(f.sample_rate) : 0;
        block.channels = f.ch_layout.nb_channels > 0 ? static_cast<std::uint64_t>(f.ch_layout.nb_channels) : 0;
        block.frames = f.nb_samples > 0 ? static_cast<std::uint64_t>(f.nb_samples) : 0;
        block.capacity = block.frames;
        // Kept for slack_frames, as some codecs do not state a frame size up front.
        largest_frame_ = std::max(largest_frame_, block.frames);
        block.format = *format;
        block.planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f.format)) != 0;
        // extended_data rather than data, whose fixed array has too few entries for planar audio
        // with many channels.
        block.planes = f.extended_data;
        return state_.append_decoded_packet(block);
    }

    AVCodecContext* codec_;
    DecodeState& state_;
    std::optional<SampleFormat> raw_;
    std::uint64_t packets_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t largest_frame_ = 0;
    std::unique_ptr<AVFrame, FrameDeleter> frame_{av_frame_alloc()};
};

}  // namespace

std::expected<StreamedAudio, CodecError> decode_stream_to(source::ByteSource& src,
                                                         const std::optional<std::string>& extension_hint,
                                                         const DecodeLimits& limits, const DecodeWatch& watch,
                                                         DecodeSink& sink, PcmRoute route) {
    configure_framework();
    // Must come from av_malloc, because FFmpeg may free or replace this buffer itself.
    auto* io_buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    if (!io_buffer) return std::unexpected(CodecError::decode("Probe failed: " + framework_text(AVERROR(ENOMEM))));
    // The write flag is 0 and there is no write callback: the context is read-only. It keeps a
    // bare pointer to src, which must outlive it.
    std::unique_ptr<AVIOContext, IoDeleter> io(
        avio_alloc_context(io_buffer, kReadBufferBytes, 0, &src, read_callback, nullptr, seek_callback));
    if (!io) {
        // No context has taken the buffer over yet, so it is freed by hand.
        av_free(io_buffer);
        return std::unexpected(CodecError::decode("Probe failed: " + framework_text(AVERROR(ENOMEM))));
    }

    AVFormatContext* raw_fmt = avformat_alloc_context();
    if (!raw_fmt) return std::unexpected(CodecError::decode("Probe failed: " + framework_text(AVERROR(ENOMEM))));
    raw_fmt->pb = io.get();
    // Tells FFmpeg that the I/O context belongs to the caller, so closing the input leaves it
    // alone. io is declared before fmt and therefore destroyed after it, while fmt may still use
    // it.
    raw_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Duplicated with av_strdup because the format context frees this string itself.
    raw_fmt->format_whitelist = av_strdup(kAllowedFormats);
    raw_fmt->io_open = refuse_nested_open;
    // With pb set, nothing is opened under this name; it only carries the extension, as in
    // "stream.wav", to help recognise the format.
    const std::string url = extension_hint ? "stream." + *extension_hint : std::string();
    // On failure avformat_open_input frees the context itself, so the owning pointer is made only
    // after it succeeds.
    if (const int r = avformat_open_input(&raw_fmt, url.c_str(), nullptr, nullptr); r < 0) {
        return std::unexpected(CodecError::decode("Probe failed: " + framework_text(r)));
    }
    std::unique_ptr<AVFormatContext, FormatDeleter> fmt(raw_fmt);
    // Some containers leave rate or channels out of the header; this reads some packets ahead to
    // find them, and those are still delivered by av_read_frame.
    if (const int r = avformat_find_stream_info(fmt.get(), nullptr); r < 0) {
        return std::unexpected(CodecError::decode("Probe failed: " + framework_text(r)));
    }

    const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        // A container that read but holds only other streams (a video without sound) says so.
        // Bytes that a reader took on a guess (noise read as MP3) show a sound stream that
        // does not read, or none at all.
        bool any_audio = false;
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            any_audio = any_audio || fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (fmt->nb_streams > 0 && !any_audio) return std::unexpected(CodecError::decode(std::string(no_audio_stream_text)));
        return std::unexpected(CodecError::decode("No default track"));
    }
    AVStream* stream = fmt->streams[index];
    // Lets the demuxer skip the other streams' data. It may still deliver some of their packets,
    // so the read loop checks the index as well.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    }

    const TrackInfo track = track_info_of(*fmt, *stream);
    // Comes before the decoder is created, so a header that declares too much is refused without
    // decoding anything.
    if (auto e = check_track(track, limits); !e) return std::unexpected(e.error());

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return std::unexpected(CodecError::decode("Decoder creation failed: " + framework_text(AVERROR_DECODER_NOT_FOUND)));
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
    if (!ctx) return std::unexpected(CodecError::decode("Decoder creation failed: " + framework_text(AVERROR(ENOMEM))));
    if (const int r = avcodec_parameters_to_context(ctx.get(), stream->codecpar); r < 0) {
        return std::unexpected(CodecError::decode("Decoder creation failed: " + framework_text(r)));
    }
    // Gives the decoder the unit of the packets' timestamps.
    ctx->pkt_timebase = stream->time_base;
    // Keeps decoding on the calling thread; it has to be set before avcodec_open2.
    ctx->thread_count = 1;
    if (const int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0) {
        return std::unexpected(CodecError::decode("Decoder creation failed: " + framework_text(r)));
    }

    DecodeState state(track, limits, sink);
    // Has to precede the first packet, which starts the sink with the expected frame count.
    state.reserve_declared(track, src.length());
    // Without a value here each packet goes through the decoder, whatever its codec.
    const auto raw = route == PcmRoute::direct ? raw_format_of(ctx->codec_id) : std::nullopt;
    StreamDecoder decoder(ctx.get(), state, raw);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) return std::unexpected(CodecError::decode("Packet error: " + framework_text(AVERROR(ENOMEM))));
    for (;;) {
        // Asked once per packet, so a stop takes effect between packets; the sink keeps what it
        // has already received.
        if (watch.stop_requested && watch.stop_requested()) {
            return std::unexpected(CodecError::decode(std::string(decode_stopped_text)));
        }
        if (watch.progress) {
            // Progress is the read position in the encoded bytes, not decoded time. A negative
            // value is an error code and is shown as 0.
            const std::int64_t at = avio_tell(io.get());
            watch.progress(at > 0 ? static_cast<std::uint64_t>(at) : 0, src.length());
        }
        const int r = av_read_frame(fmt.get(), packet.get());
        // The regular end of input; other negative results abort the decode.
        if (r == AVERROR_EOF) break;
        if (r < 0) return std::unexpected(CodecError::decode("Packet error: " + framework_text(r)));
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        auto fed = decoder.feed(packet.get());
        // Releases the packet before the result is looked at, so an error does not leave its data
        // referenced.
        av_packet_unref(packet.get());
        if (!fed) return std::unexpected(fed.error());
    }
    // A null packet makes the decoder give up frames it has held back. After a purely raw run it
    // holds none, and this ends at once.
    if (auto drained = decoder.feed(nullptr); !drained) return std::unexpected(drained.error());
    // A stream that had something to decode (packets, or frames its header declares) and gave
    // nothing is garbage behind a valid header, not an empty recording.
    if (state.frames() == 0 && (decoder.packets() > 0 || track.total_frames.value_or(0) > 0)) {
        return std::unexpected(CodecError::decode(std::string(no_audio_decoded_text)));
    }
    // Reached with zero frames only for a stream that had no packets and declared no length; it
    // yields an empty result in a valid format.
    auto done = state.finish_stream();
    if (done) {
        done->declared_frames = track.total_frames;
        // Read after draining, when the dropped count and the largest frame are final.
        done->codec_slack_frames = decoder.slack_frames(*stream->codecpar);
    }
    return done;
}

std::expected<DecodedAudio, CodecError> decode_stream(source::ByteSource& src,
                                                     const std::optional<std::string>& extension_hint,
                                                     const DecodeLimits& limits, const DecodeWatch& watch,
                                                     PcmRoute route) {
    // Outlives the decode, which writes to it by reference. On an error it is discarded, so the
    // caller gets no partial audio.
    BufferSink buffer(limits);
    auto done = decode_stream_to(src, extension_hint, limits, watch, buffer, route);
    if (!done) return std::unexpected(done.error());
    return DecodedAudio{interleaved_buffer(done->sample_rate, done->channels, std::move(buffer).release()),
                        done->declared_frames, done->codec_slack_frames};
}

}  // namespace codec_core::audio::decode
