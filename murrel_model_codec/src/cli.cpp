/*
 * Turns the argument list into one Command, runs it and maps the result to an exit status.
 * parse_arguments settles the shape, the digest and the size before a file is opened, so a usage
 * error leaves the disk alone. model_codec_entry then picks the operation by mode, and report
 * prints the failure line if there is one.
 */
#include "murrel_model_codec/cli.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "murrel_model_codec/pack.hpp"
#include "murrel_model_codec/packed_stream.hpp"

namespace murrel_model_codec::cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Gives -1 for anything else, upper-case A to F included.
int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int report(const std::expected<void, CodecError>& result, std::FILE* err) {
    if (result) return kSuccess;
    const std::string message = result.error().line();
    std::fwrite(message.data(), 1, message.size(), err);
    std::fputc('\n', err);
    std::fflush(err);
    return kFailure;
}

}  // namespace

std::optional<digest::Sha256Digest> parse_sha256_hex(std::string_view text) {
    digest::Sha256Digest out{};
    if (text.size() != out.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

std::optional<std::uint64_t> parse_model_size(const char* text) {
    static_assert(sizeof(unsigned long long) == sizeof(std::uint64_t));
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == ERANGE || end == text || *end != '\0') return std::nullopt;
    // strtoull takes a minus sign and wraps the value: "-1" arrives as 2^64 - 1 and is stopped by
    // the upper bound.
    if (value < 1 || value > stream::PackedModelStream::max_model_size) return std::nullopt;
    return value;
}

std::optional<Command> parse_arguments(std::span<const char* const> args) {
    // --pack counts as an option only among four arguments; among five, args[1] is read as the
    // path of the packed file.
    if (args.size() == 4 && std::strcmp(args[1], "--pack") == 0)
        return Command{ModelCodecMode::pack, args[2], args[3], {}};
    if (args.size() != 5) return std::nullopt;
    const auto sha = parse_sha256_hex(args[4]);
    if (!sha) return std::nullopt;
    const auto size = parse_model_size(args[3]);
    if (!size) return std::nullopt;
    // The option stands where DST would, so a target of exactly that spelling has to be given
    // another way, such as with a leading "./".
    if (std::strcmp(args[2], "--verify-packed") == 0)
        return Command{ModelCodecMode::verify, args[1], {}, {*size, *sha}};
    return Command{ModelCodecMode::restore, args[1], args[2], {*size, *sha}};
}

int model_codec_entry(std::span<const char* const> args, std::FILE* err) {
    const auto command = parse_arguments(args);
    if (!command) return kUsage;
    switch (command->mode) {
    case ModelCodecMode::pack:
        return report(pack::pack_model(command->source, command->target), err);
    case ModelCodecMode::verify:
        return report(restore::verify_packed(command->source, command->expected), err);
    case ModelCodecMode::restore:
        return report(restore::restore_model(command->source, command->target, command->expected), err);
    }
    // Reached only if mode holds none of the three enumerators, since each case returns.
    return kUsage;
}

int run_model_codec_main(int argc, char** argv) {
    return model_codec_entry(std::span<const char* const>(argv, static_cast<std::size_t>(argc)), stderr);
}

}  // namespace murrel_model_codec::cli
