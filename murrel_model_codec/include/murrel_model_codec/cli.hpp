#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "murrel_model_codec/restore.hpp"
#include "murrel_model_codec/sha256.hpp"

// The command line of murrel_model_codec:
//   murrel_model_codec --pack SRC DST
//   murrel_model_codec PACKED --verify-packed SIZE SHA256
//   murrel_model_codec PACKED DST SIZE SHA256
// Exit 0 on success, 1 on failure with one line on stderr, 2 on a usage error, silently.
namespace murrel_model_codec::cli {

enum class ModelCodecMode { pack, verify, restore };

struct Command {
    ModelCodecMode mode = ModelCodecMode::pack;
    std::string source;  // SRC for pack, PACKED otherwise
    std::string target;  // DST for pack and restore, empty for verify
    restore::ExpectedContent expected;  // verify and restore only
};

// 64 characters of 0-9 and a-f, two a byte, high digit first.
std::optional<digest::Sha256Digest> parse_sha256_hex(std::string_view text);
// A decimal count from 1 to 1 GiB, read as strtoull reads base 10, with nothing after it.
std::optional<std::uint64_t> parse_model_size(const char* text);
// The arguments with the program name first; nothing on a usage error.
std::optional<Command> parse_arguments(std::span<const char* const> args);

// Runs one command; failure lines go to `err`.
int model_codec_entry(std::span<const char* const> args, std::FILE* err);
int run_model_codec_main(int argc, char** argv);

}  // namespace murrel_model_codec::cli
