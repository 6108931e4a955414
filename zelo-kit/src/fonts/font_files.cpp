/*
 * Loads font files and accepts only data that starts with a known font signature. read_font_file
 * chooses by extension: a .br file goes through the Brotli decoder, other files are taken as they
 * are. Both routes end in is_font_data, and a failure at any step gives nullopt.
 */
#include <brotli/decode.h>

#include <cstring>

#include "zelo-kit/fonts/kit_fonts.hpp"

namespace zelo_kit::fonts {

bool is_font_data(std::span<const std::byte> b) {
    if (b.size() < 12) return false;
    // memcmp rather than a string comparison, because the first signature contains zero bytes.
    const auto starts = [&](const char* tag) { return std::memcmp(b.data(), tag, 4) == 0; };
    return starts("\x00\x01\x00\x00") || starts("OTTO") || starts("true") || starts("ttcf");
}

std::optional<std::vector<std::byte>> expand_brotli_font(std::span<const std::byte> compressed) {
    BrotliDecoderState* dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!dec) return std::nullopt;
    std::vector<std::byte> out(brotli_initial_output);
    std::size_t produced = 0;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t avail_in = compressed.size();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (produced == out.size()) {
            // At the cap the loop ends with the decoder still asking for room, which the result
            // check below turns into a failure.
            if (out.size() >= brotli_output_cap) break;
            out.resize(std::min(out.size() * 2, brotli_output_cap));
        }
        // Computed anew on each pass, since resize may have moved the buffer.
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
        std::size_t avail_out = out.size() - produced;
        r = BrotliDecoderDecompressStream(dec, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = out.size() - avail_out;
    }
    BrotliDecoderDestroyInstance(dec);
    // Truncated input also ends here: the decoder then asks for more input instead of reporting
    // success.
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    out.resize(produced);
    if (!is_font_data(out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::byte>> read_font_file(const std::filesystem::path& path) {
    auto bytes = ui_toolkit::text::read_whole_file(path.string());
    if (!bytes) return std::nullopt;
    if (path.extension() == ".br") return expand_brotli_font(*bytes);
    if (!is_font_data(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace zelo_kit::fonts
