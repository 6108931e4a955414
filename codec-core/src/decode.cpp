/*
 * Entry points that decode audio from a path, a ByteSource or a span of bytes. The path and source
 * forms meet in decode_checked_source, which checks the limits and the encoded size, scans the
 * header and then streams samples into a DecodeSink. The forms that return a whole buffer run that
 * same streaming decode into a BufferSink through collected. The snapshot form makes its own
 * checks on a private copy of the bytes and calls decode_stream directly.
 */
#include "codec-core/decode.hpp"

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "codec-core/aiff.hpp"
#include "codec-core/byte_source.hpp"
#include "decode_state.hpp"
#include "decode_stream.hpp"
#include "wav_length.hpp"

namespace codec_core::audio::decode {
namespace {

// The lead byte gives the sequence length and its first payload bits, and each continuation byte
// adds six more. An empty string counts as valid.
bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // Has to come before the loop, which reads s[i + k] without a bounds check of its own.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length, indexed by len. The bytes C0 80 give len 2
        // and cp 0, which is below 0x80, so this overlong form is refused, as are surrogates and
        // values past 0x10FFFF.
        const char32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_of_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// extension() keeps the dot: "a.wav" gives ".wav" and the hint "wav", while "a." gives a lone "."
// and no hint.
std::optional<std::string> extension_hint_of(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() <= 1 || !is_valid_utf8(ext)) return std::nullopt;
    return ext.substr(1);
}

std::expected<StreamedAudio, CodecError> decode_checked_source(source::ByteSource& source,
                                                              const std::optional<std::string>& extension_hint,
                                                              const DecodeLimits& limits, const DecodeWatch& watch,
                                                              DecodeSink& sink) {
    if (auto v = validate_decode_limits(limits); !v) return std::unexpected(v.error());
    // Refused before the scans and the decode read anything; a length equal to the limit passes.
    if (source.length() > limits.max_encoded_bytes) {
        return std::unexpected(
            CodecError::limit_exceeded("encoded byte count", source.length(), limits.max_encoded_bytes));
    }
    std::optional<std::uint64_t> wav_frames;
    // An AIFF or WAV file opens with 12 bytes of id, size and form type, so a shorter source has
    // nothing to scan and goes straight to the decoder.
    if (source.length() > 11) {
        if (auto scan = aiff::scan_aiff_source(source); !scan) return std::unexpected(scan.error());
        wav_frames = wav_length::declared_wav_frames(source);
        // The decode below reads from the source's current position, so it must be put back at
        // byte 0 wherever the scans left it.
        if (auto rewound = source.seek(0, source::SeekFrom::start); !rewound) {
            return std::unexpected(CodecError::io(rewound.error()));
        }
    }
    auto decoded = decode_stream_to(source, extension_hint, limits, watch, sink);
    // A frame count found in the WAV header replaces the one the stream decode reported; without
    // one, that report stands.
    if (decoded && wav_frames) decoded->declared_frames = wav_frames;
    return decoded;
}

// A whole-buffer decode: the streamed one into a buffer sink.
template <class Decode>
std::expected<DecodedAudio, CodecError> collected(const DecodeLimits& limits, Decode&& decode) {
    // The sink must outlive the decode call, which holds it by reference. On failure it is dropped
    // together with the samples gathered so far.
    BufferSink buffer(limits);
    auto done = decode(buffer);
    if (!done) return std::unexpected(done.error());
    return DecodedAudio{interleaved_buffer(done->sample_rate, done->channels, std::move(buffer).release()),
                        done->declared_frames, done->codec_slack_frames};
}

}  // namespace

std::expected<StreamedAudio, CodecError> decode_audio_file_to(const std::string& path, const DecodeLimits& limits,
                                                              const DecodeWatch& watch, DecodeSink& sink) {
    // Checked before the file is opened, so bad limits are reported even when the path is bad too.
    if (auto v = validate_decode_limits(limits); !v) return std::unexpected(v.error());
    auto file = source::FileSnapshotSource::open(path);
    if (!file) return std::unexpected(file.error());
    return decode_checked_source(*file, extension_hint_of(path), limits, watch, sink);
}

std::expected<StreamedAudio, CodecError> decode_audio_source_to(source::ByteSource& source, const DecodeLimits& limits,
                                                                const DecodeWatch& watch, DecodeSink& sink) {
    // There is no path to take an extension from, so the container must be recognised by its
    // contents.
    return decode_checked_source(source, std::nullopt, limits, watch, sink);
}

std::expected<DecodedAudio, CodecError> decode_audio_file_watched(const std::string& path, const DecodeLimits& limits,
                                                                  const DecodeWatch& watch) {
    return collected(limits, [&](DecodeSink& sink) { return decode_audio_file_to(path, limits, watch, sink); });
}

std::expected<pcm_core::AudioBuffer, CodecError> decode_audio_file(const std::string& path,
                                                                   const DecodeLimits& limits) {
    // An empty watch: the decode loop tests both callbacks before calling them, so this decode
    // reports no progress and cannot be stopped.
    auto decoded = decode_audio_file_watched(path, limits, {});
    if (!decoded) return std::unexpected(decoded.error());
    return std::move(decoded->audio);
}

std::expected<DecodedAudio, CodecError> decode_audio_source(source::ByteSource& source, const DecodeLimits& limits,
                                                            const DecodeWatch& watch) {
    return collected(limits, [&](DecodeSink& sink) { return decode_checked_source(source, std::nullopt, limits, watch, sink); });
}

std::expected<pcm_core::AudioBuffer, CodecError> decode_audio_snapshot(std::span<const std::byte> bytes,
                                                                       const DecodeLimits& limits) {
    if (auto v = validate_decode_limits(limits); !v) return std::unexpected(v.error());
    // Comes before the copy, so an oversized input costs no allocation.
    if (bytes.size() > limits.max_encoded_bytes) {
        return std::unexpected(
            CodecError::limit_exceeded("encoded byte count", bytes.size(), limits.max_encoded_bytes));
    }
    std::vector<std::byte> copy;
    try {
        // Reserving first keeps allocation failure inside this try; the assign below then fits the
        // capacity and allocates nothing.
        copy.reserve(bytes.size());
    } catch (const std::bad_alloc&) {
        return std::unexpected(CodecError::allocation_failed("encoded audio snapshot", bytes.size()));
    } catch (const std::length_error&) {
        return std::unexpected(CodecError::allocation_failed("encoded audio snapshot", bytes.size()));
    }
    copy.assign(bytes.begin(), bytes.end());
    if (auto scan = aiff::scan_aiff_bytes(copy); !scan) return std::unexpected(scan.error());
    // The scan has to be done by now, since the bytes move into the source here.
    source::MemorySource cursor(std::move(copy));
    auto decoded = decode_stream(cursor, std::nullopt, limits);
    if (!decoded) return std::unexpected(decoded.error());
    return std::move(decoded->audio);
}

}  // namespace codec_core::audio::decode
