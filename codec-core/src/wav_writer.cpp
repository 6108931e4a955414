/*
 * Builds a 16-bit PCM WAV as a 44-byte header followed by little-endian samples, gathered in
 * memory and written in large blocks. The header is queued on construction from the announced
 * sample count, so exactly that many samples must follow. finish has to come last to write out the
 * remainder.
 */
#include "wav_writer.hpp"

#include <cstring>

namespace codec_core::wav {
namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

void put_u16(std::byte* p, std::uint16_t v) {
    p[0] = std::byte(v & 0xFF);
    p[1] = std::byte(v >> 8);
}

void put_u32(std::byte* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = std::byte((v >> (8 * k)) & 0xFF);
}

}  // namespace

// An I/O error of the writer is Io; anything else carries its own text.
CodecError map_wav_error(const base_core::file::FileError& e) {
    if (e.error_number != 0) return CodecError::io_errno(e.error_number);
    return CodecError::encode(e.message);
}

std::array<std::byte, 44> wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes) {
    std::array<std::byte, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4000 data bytes give 4036 in a file of 4044.
    put_u32(h.data() + 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put_u32(h.data() + 16, 16);
    put_u16(h.data() + 20, 1);
    put_u16(h.data() + 22, channels);
    put_u32(h.data() + 24, sample_rate);
    put_u32(h.data() + 28, sample_rate * channels * 2u);
    put_u16(h.data() + 32, static_cast<std::uint16_t>(channels * 2));
    put_u16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put_u32(h.data() + 40, data_bytes);
    return h;
}

WavWriter::WavWriter(base_core::file::AtomicFile& file, std::uint16_t channels, std::uint32_t sample_rate,
                     std::uint32_t sample_count)
    : file_(file) {
    // Room for a full block up front, so the buffer does not grow sample by sample.
    pending_.reserve(kFlushBytes + 44);
    const auto header = wav_header(channels, sample_rate, sample_count * 2u);
    pending_.insert(pending_.end(), header.begin(), header.end());
}

std::expected<void, CodecError> WavWriter::write_sample(std::int16_t value) {
    // Unsigned bits make the shift well defined: -2 becomes 0xFFFE, stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    pending_.push_back(std::byte(bits & 0xFF));
    pending_.push_back(std::byte(bits >> 8));
    if (pending_.size() >= kFlushBytes) return flush();
    return {};
}

std::expected<void, CodecError> WavWriter::flush() {
    if (auto w = file_.write(pending_); !w) return std::unexpected(map_wav_error(w.error()));
    pending_.clear();
    return {};
}

// A file below the flush threshold is written only here, header included.
std::expected<void, CodecError> WavWriter::finish() { return flush(); }

}  // namespace codec_core::wav
