#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// WAV and AIFF files of every PCM form, built byte by byte around random samples.
namespace codec_test::pcm_files {

using Bytes = std::vector<std::byte>;

inline void put(Bytes& b, const char* four) {
    for (int i = 0; i < 4; ++i) b.push_back(std::byte(static_cast<unsigned char>(four[i])));
}
inline void le(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(std::byte((v >> (8 * i)) & 0xFF));
}
inline void be(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

// Random sample bytes: every bit pattern, including NaNs, infinities and subnormals for floats.
inline Bytes noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& x : out) x = std::byte(rng() & 0xFF);
    return out;
}

struct WavForm {
    std::uint16_t tag = 1;         // 1 PCM, 3 IEEE float, 0xFFFE extensible
    std::uint16_t subformat = 1;   // extensible: the GUID's first two bytes
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    std::uint16_t block_align = 0;  // 0: channels x bytes per sample
    std::uint64_t frames = 1001;
    std::int64_t declared_data = -1;  // -1: the real size
    bool list_after = false;          // a LIST chunk after the samples
    bool second_data = false;         // another data chunk after the first
};

inline Bytes wav_file(const WavForm& f, unsigned seed) {
    const std::uint16_t align = f.block_align ? f.block_align : static_cast<std::uint16_t>(f.channels * ((f.bits + 7) / 8));
    const Bytes samples = noise(f.frames * align, seed);
    Bytes fmt;
    le(fmt, f.tag, 2);
    le(fmt, f.channels, 2);
    le(fmt, 44100, 4);
    le(fmt, 44100u * align, 4);
    le(fmt, align, 2);
    le(fmt, f.tag == 0xFFFE ? (f.bits + 7) / 8 * 8 : f.bits, 2);
    if (f.tag == 0xFFFE) {
        le(fmt, 22, 2);
        le(fmt, f.bits, 2);  // valid bits
        le(fmt, f.channels == 2 ? 3 : 0, 4);
        le(fmt, f.subformat, 2);
        for (const int x : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) le(fmt, x, 1);
    }
    Bytes body;
    put(body, "WAVE");
    put(body, "fmt ");
    le(body, fmt.size(), 4);
    body.insert(body.end(), fmt.begin(), fmt.end());
    put(body, "data");
    le(body, f.declared_data < 0 ? samples.size() : static_cast<std::uint64_t>(f.declared_data), 4);
    body.insert(body.end(), samples.begin(), samples.end());
    if (samples.size() % 2 && f.declared_data < 0) body.push_back(std::byte{0});
    if (f.list_after) {
        put(body, "LIST");
        le(body, 12, 4);
        put(body, "INFOISFT");
        le(body, 0, 4);
    }
    if (f.second_data) {
        const Bytes more = noise(align * 77, seed + 1);
        put(body, "data");
        le(body, more.size(), 4);
        body.insert(body.end(), more.begin(), more.end());
    }
    Bytes file;
    put(file, "RIFF");
    le(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 80-bit extended float of a whole sample rate.
inline void extended_rate(Bytes& b, std::uint32_t rate) {
    const int top = 31 - __builtin_clz(rate);
    be(b, static_cast<std::uint64_t>(16383 + top), 2);
    be(b, std::uint64_t{rate} << (63 - top), 8);
}

struct AiffForm {
    const char* compression = nullptr;  // null: plain AIFF
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    std::uint64_t frames = 999;
};

inline Bytes aiff_file(const AiffForm& f, unsigned seed) {
    const Bytes samples = noise(f.frames * f.channels * ((f.bits + 7) / 8), seed);
    Bytes comm;
    be(comm, f.channels, 2);
    be(comm, f.frames, 4);
    be(comm, f.bits, 2);
    extended_rate(comm, 48000);
    if (f.compression) {
        put(comm, f.compression);
        be(comm, 0, 2);  // empty name, padded
    }
    Bytes body;
    put(body, f.compression ? "AIFC" : "AIFF");
    if (f.compression) {
        put(body, "FVER");
        be(body, 4, 4);
        be(body, 0xA2805140u, 4);
    }
    put(body, "COMM");
    be(body, comm.size(), 4);
    body.insert(body.end(), comm.begin(), comm.end());
    put(body, "SSND");
    be(body, samples.size() + 8, 4);
    be(body, 0, 8);
    body.insert(body.end(), samples.begin(), samples.end());
    if (samples.size() % 2) body.push_back(std::byte{0});
    Bytes file;
    put(file, "FORM");
    be(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Every sample format and header form: sizes that lie, odd lengths, chunks after the samples.
inline std::vector<WavForm> wav_forms() {
    return {
        {.bits = 8},
        {.channels = 1, .bits = 16, .frames = 4097},
        {.bits = 24},
        {.channels = 6, .bits = 32, .frames = 333},
        {.tag = 3, .bits = 32},
        {.tag = 3, .channels = 1, .bits = 64},
        {.tag = 0xFFFE, .subformat = 1, .bits = 24},
        {.tag = 0xFFFE, .subformat = 1, .channels = 8, .bits = 16, .frames = 12345},
        {.tag = 0xFFFE, .subformat = 3, .bits = 32},
        {.tag = 0xFFFE, .subformat = 1, .bits = 20},  // 20 valid bits in 3-byte samples
        {.channels = 1, .bits = 16, .block_align = 3, .frames = 5000},  // a block that is no whole frame
        {.bits = 16, .frames = 50000, .declared_data = 0},
        {.bits = 16, .frames = 3000, .declared_data = 0xFFFFFFFF},
        {.bits = 24, .frames = 3001, .declared_data = 10000000},  // says more than the file holds
        {.channels = 1, .bits = 8, .frames = 77, .declared_data = 75},  // an odd size inside the file
        {.bits = 16, .list_after = true},
        {.bits = 16, .second_data = true},
        {.channels = 3, .bits = 24, .frames = 1},
        {.bits = 16, .frames = 0},
    };
}

inline std::vector<AiffForm> aiff_forms() {
    return {
        {.bits = 8},
        {.channels = 1, .bits = 16, .frames = 5003},
        {.bits = 24},
        {.channels = 5, .bits = 32},
        {.compression = "sowt", .bits = 16},
        {.compression = "NONE", .channels = 1, .bits = 24},
        {.compression = "fl32", .bits = 32},
        {.compression = "fl64", .channels = 1, .bits = 64},
        {.compression = "in24", .bits = 24},
        {.compression = "in32", .channels = 1, .bits = 32},
    };
}

}  // namespace codec_test::pcm_files
