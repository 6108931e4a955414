// The decoding framework's libraries (and the hundred libraries they pull in) are loaded on the
// first decode, not when the program starts: linking them made every launch spend a third of a
// second in the dynamic loader before the window could open. Each function the decoder calls
// is defined here under its own name and forwards to the library's, found at first use.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <type_traits>

// The # operator does not expand its argument, so a second macro level is needed to turn a version
// macro into its number first. With a major version of 60 the name becomes "libavutil.so.60"; with
// one level it would end in the macro's own name.
#define MQ_STRINGIFY2(x) #x
#define MQ_STRINGIFY(x) MQ_STRINGIFY2(x)

namespace {

// The values index Libraries::handle, so their number must match the array's size.
enum Library { avutil, avcodec, avformat };

struct Libraries {
    // A library that failed to load leaves null here. Nothing closes the handles, so function
    // pointers taken from them stay valid.
    void* handle[3] = {};
    Libraries() {
        // In dependency order; each keeps its symbols to itself.
        handle[avutil] = dlopen("libavutil.so." MQ_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        // The major version comes from the headers compiled in, so the loaded library matches the
        // struct layouts the decoder was built with. RTLD_NOW binds every function at load, so an
        // unresolved one shows up as a null handle here and not in the middle of a decode.
        handle[avcodec] = dlopen("libavcodec.so." MQ_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        handle[avformat] = dlopen("libavformat.so." MQ_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    }
};

void* resolve(Library lib, const char* name) {
    // Initialization of a local static is thread-safe: other threads that arrive meanwhile wait
    // until all three loads have been tried. A failed load is not tried again.
    static const Libraries libraries;  // loaded once, by whichever thread decodes first
    void* h = libraries.handle[lib];
    // The null check matters: in glibc a null handle means RTLD_DEFAULT, and dlsym would then
    // search the whole program, where it could find the forwarder of the same name and make it
    // call itself.
    return h ? dlsym(h, name) : nullptr;
}

// What a call answers when the library could not be loaded: a failure the decoder reports.
template <class R>
R missing() {
    // The branches must be if constexpr, as the integer cast would not compile for a pointer type.
    // So avcodec_alloc_context3 answers null, while avcodec_open2 answers a negative error code.
    // The cast also covers functions that return an enum.
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (std::is_pointer_v<R>) return nullptr;
    else return static_cast<R>(AVERROR(ENOSYS));
}

}  // namespace

// Defines one forwarder. The static pointer is looked up on the first call and kept, null
// included, so later calls cost only a check and an indirect call. Its type is taken from the
// header's declaration. params and args carry their own parentheses, which lets their commas pass
// as a single macro argument and makes "real args" a complete call.
#define MQ_FORWARD(lib, ret, name, params, args)                                          \
    extern "C" ret name params {                                                          \
        static const auto real = reinterpret_cast<decltype(&::name)>(resolve(lib, #name)); \
        if (!real) return missing<ret>();                                                 \
        return real args;                                                                 \
    }

// The first argument must name a library that exports the function or depends on one that does,
// since dlsym searches a handle's library and its dependencies. A wrong choice still compiles and
// only shows at run time, as the missing answer. The argument list must repeat the parameters in
// order. The first call to any of these loads all three libraries.
MQ_FORWARD(avutil, void, av_log_set_level, (int level), (level))
MQ_FORWARD(avutil, void, av_max_alloc, (size_t max), (max))
MQ_FORWARD(avutil, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
MQ_FORWARD(avutil, char*, av_strdup, (const char* s), (s))
MQ_FORWARD(avutil, void*, av_malloc, (size_t size), (size))
MQ_FORWARD(avutil, void, av_free, (void* ptr), (ptr))
MQ_FORWARD(avutil, void, av_freep, (void* ptr), (ptr))
MQ_FORWARD(avutil, int, av_sample_fmt_is_planar, (enum AVSampleFormat f), (f))
MQ_FORWARD(avutil, enum AVSampleFormat, av_get_packed_sample_fmt, (enum AVSampleFormat f), (f))
MQ_FORWARD(avutil, int64_t, av_rescale_q_rnd, (int64_t a, AVRational bq, AVRational cq, enum AVRounding rnd),
           (a, bq, cq, rnd))
MQ_FORWARD(avutil, AVFrame*, av_frame_alloc, (void), ())
MQ_FORWARD(avutil, void, av_frame_free, (AVFrame * *frame), (frame))
MQ_FORWARD(avutil, void, av_frame_unref, (AVFrame * frame), (frame))

MQ_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), ())
MQ_FORWARD(avcodec, void, av_packet_free, (AVPacket * *pkt), (pkt))
MQ_FORWARD(avcodec, void, av_packet_unref, (AVPacket * pkt), (pkt))
MQ_FORWARD(avcodec, uint8_t*, av_packet_get_side_data,
           (const AVPacket* pkt, enum AVPacketSideDataType type, size_t* size), (pkt, type, size))
MQ_FORWARD(avcodec, const AVCodecDescriptor*, avcodec_descriptor_get, (enum AVCodecID id), (id))
MQ_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
MQ_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
MQ_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
MQ_FORWARD(avcodec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
           (codec, par))
MQ_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
           (avctx, codec, options))
MQ_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))
MQ_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))

MQ_FORWARD(avformat, AVFormatContext*, avformat_alloc_context, (void), ())
MQ_FORWARD(avformat, int, avformat_open_input,
           (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
           (ps, url, fmt, options))
MQ_FORWARD(avformat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
MQ_FORWARD(avformat, void, avformat_close_input, (AVFormatContext * *s), (s))
MQ_FORWARD(avformat, int, av_find_best_stream,
           (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
            const AVCodec** decoder_ret, int flags),
           (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
MQ_FORWARD(avformat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
MQ_FORWARD(avformat, AVIOContext*, avio_alloc_context,
           (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
            int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
            int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
            int64_t (*seek)(void* opaque, int64_t offset, int whence)),
           (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
MQ_FORWARD(avformat, void, avio_context_free, (AVIOContext * *s), (s))
MQ_FORWARD(avformat, int64_t, avio_seek, (AVIOContext * s, int64_t offset, int whence), (s, offset, whence))
