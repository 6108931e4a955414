/*
 * Opens a project bundle as a zip archive, checks its entries and streams them out expanded.
 * open_bundle_archive takes a descriptor from open_project_input, hands it to libzip and puts open
 * faults into plain words. validate_bundle_entries walks the directory and returns each name with
 * its declared size. open_entry_stream then gives a stream whose read is called until it returns
 * 0. libzip expands stored, deflate and bzip2 data, while zstd is decoded and checksummed here.
 * The stream reads through the archive, so the BundleArchive has to stay alive as long as reading
 * goes on.
 */
#include "murrel-quindle-engine/infra/bundle/archive.hpp"

#include "base-core/zstd_frames.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include "base-core/os_error_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace murrel_quindle_engine::infra::bundle {
namespace {

constexpr std::uint16_t method_zstd = 93;

constexpr std::string_view damaged = "the project file is damaged: ";
constexpr std::string_view cut_short = "the project file is cut short";

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// bytes 50 4b 05 06 give 0x06054b50.
std::uint32_t le32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Fills the whole span or fails: short reads go on where they stopped, an interrupted call is
// repeated, and the end of the file counts as failure. pread leaves the descriptor's own position
// alone.
bool read_at(int fd, off_t at, std::span<unsigned char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The first name the central directory lists twice; the archive reader refuses such a file
// without saying which. None when the directory cannot be read (zip64, damaged).
std::optional<std::string> duplicate_entry_name(int fd) {
    struct stat st {};
    // 22 bytes is the fixed part of the end record, the least a zip file can hold.
    if (::fstat(fd, &st) != 0 || st.st_size < 22) return std::nullopt;
    // The end record may carry a comment of up to 65535 bytes, so it starts somewhere in the last
    // 65557 bytes.
    const off_t tail_size = std::min<off_t>(st.st_size, 22 + 65535);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
    if (!read_at(fd, st.st_size - tail_size, tail)) return std::nullopt;
    // Searches backwards from the last place where 22 bytes still fit: for a tail of 100 bytes the
    // first index is 78.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (le32(&tail[i]) != 0x06054b50) continue;
        const std::uint32_t size = le32(&tail[i + 12]), offset = le32(&tail[i + 16]);
        // Checked before the allocation, so a false size cannot ask for more than 64 MiB. The
        // 0xFFFFFFFF size placeholder of a zip64 archive fails here too.
        if (size > (64u << 20) || static_cast<off_t>(offset) + size > st.st_size) return std::nullopt;
        std::vector<unsigned char> dir(size);
        if (!read_at(fd, offset, dir)) return std::nullopt;
        std::set<std::string> seen;
        for (std::size_t at = 0; at + 46 <= dir.size() && le32(&dir[at]) == 0x02014b50;) {
            const std::size_t name_len = le16(&dir[at + 28]);
            // A directory record is 46 fixed bytes plus name, extra field and comment: a 10-byte
            // name with 4 extra bytes moves on by 60.
            const std::size_t skip = 46 + name_len + le16(&dir[at + 30]) + le16(&dir[at + 32]);
            if (at + 46 + name_len > dir.size()) return std::nullopt;
            std::string name(reinterpret_cast<const char*>(&dir[at + 46]), name_len);
            if (!seen.insert(name).second) return name;
            at += skip;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// A file cut short keeps its first local header but loses the directory at its end.
bool starts_like_archive(int fd) {
    std::array<unsigned char, 4> head{};
    return read_at(fd, 0, head) && le32(head.data()) == 0x04034b50;
}

// What an open fault says about the file. The archive reader's own texts for these name
// system errors ("No such file") that the file, already open, did not have.
std::string zip_error_text(int code, int fd) {
    // fd must still be open, since two of the cases read the file again.
    switch (code) {
        case ZIP_ER_NOENT:
        case ZIP_ER_INCONS: return std::string(damaged) + "its central directory does not match its entries";
        case ZIP_ER_NOZIP:
            return starts_like_archive(fd) ? std::string(cut_short) : "it is not a Murrel Quindle project bundle";
        case ZIP_ER_EXISTS: {
            const auto name = duplicate_entry_name(fd);
            return std::string(damaged) + "duplicate entry " +
                   (name ? base_core::file::printable_text(*name) : std::string("name"));
        }
        case ZIP_ER_MULTIDISK: return "it spans several disks";
        case ZIP_ER_SEEK:
        case ZIP_ER_EOF: return std::string(cut_short);
        case ZIP_ER_READ: return "it cannot be read";
        case ZIP_ER_MEMORY: return "not enough memory to read its directory";
        default: break;
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into text before the fini call, which may free the message.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// A read fault of one entry's data in plain words.
std::string entry_read_error(zip_file_t* file, const std::string& name) {
    zip_error_t* error = zip_file_get_error(file);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_CRC: return std::string(damaged) + name + " fails its checksum";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_INCONS: return std::string(damaged) + name + " cannot be expanded";
        case ZIP_ER_EOF: return std::string(cut_short);
        case ZIP_ER_READ:
            if (zip_error_code_system(error) != 0) return base_core::file::plain_os_error(zip_error_code_system(error));
            break;
        default: break;
    }
    return zip_error_strerror(error);
}

bool supported_method(std::uint16_t method) noexcept {
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2 || method == method_zstd;
}

}  // namespace

// What a stream holds between reads. For zstd, in points into input and marks the bytes not yet
// decoded; the crc fields and the frame flags serve that path alone. frame_done starts false, so a
// zstd entry without a single frame counts as cut short.
struct EntryStream::State {
    zip_file_t* file = nullptr;
    bool zstd = false;
    ZSTD_DStream* dstream = nullptr;
    std::vector<std::byte> input;
    ZSTD_inBuffer in{nullptr, 0, 0};
    bool input_done = false;
    bool frame_done = false;
    bool at_frame_start = true;
    std::uint32_t expected_crc = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::string name;

    ~State() {
        if (file) zip_fclose(file);
        if (dstream) ZSTD_freeDStream(dstream);
    }
};

// The moved-from archive is left with null, so its destructor closes nothing.
BundleArchive::BundleArchive(BundleArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

BundleArchive& BundleArchive::operator=(BundleArchive&& other) noexcept {
    if (this != &other) {
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

BundleArchive::~BundleArchive() {
    if (archive_) zip_discard(archive_);
}

EntryStream::EntryStream(std::unique_ptr<State> state, std::uint64_t declared) noexcept
    : state_(std::move(state)), declared_size_(declared) {}
// Defaulted here and not in the class, because the unique_ptr needs the full State to destroy it.
EntryStream::~EntryStream() = default;
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;

// On success the caller owns the descriptor and has to close it or hand it on; on failure it is
// already closed.
std::expected<int, Failure> open_project_input(const std::string& path) {
    // Non-blocking, so that a FIFO or device named here cannot hang the open; only a regular
    // file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(base_core::file::plain_os_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return std::unexpected(base_core::file::plain_os_error(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected("'" + base_core::file::printable_path(path) + "' is not a regular file.");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::expected<BundleArchive, Failure> open_bundle_archive(const std::string& path) {
    auto opened = open_project_input(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    int code = 0;
    // libzip owns fd once this succeeds, so it is closed here only on failure, and only after
    // zip_error_text has read from it. ZIP_CHECKCONS makes libzip compare the directory with the
    // entries' own headers while opening.
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        std::string text = "Invalid Murrel Quindle project bundle: " + zip_error_text(code, fd);
        ::close(fd);
        return std::unexpected(std::move(text));
    }
    return BundleArchive(archive);
}

// Refuses the whole bundle at the first entry that breaks a rule; the map comes back only when all
// have passed. Sizes are the ones the directory declares, as nothing is expanded here.
std::expected<std::map<std::string, std::uint64_t>, Failure> validate_bundle_entries(const BundleArchive& archive) {
    zip_t* za = archive.handle();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return std::unexpected(archive_error(za));
    if (static_cast<std::uint64_t>(count) > max_archive_entries) {
        return std::unexpected("Project bundle contains too many archive entries.");
    }
    std::map<std::string, std::uint64_t> entries;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Raw names come as the bytes stored in the archive, without conversion. open_entry_stream
        // looks names up with the same flag, so a name from this map is found there.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
            return std::unexpected(archive_error(za));
        }
        const std::string name = st.name ? st.name : "";
        // Control bytes would reach messages and comparisons unseen. The archive reader hands a
        // NUL in a name over as a blank, and no bundle entry name holds one, so blanks count too.
        if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
            return std::unexpected("Project bundle contains an entry name with control characters.");
        }
        if (name.ends_with('/') || name.ends_with('\\')) {
            return std::unexpected("Project bundle must not contain directory entries.");
        }
        // Two dots in a row are refused wherever they stand, so "take..1" fails as "../take" does.
        if (name.find("..") != std::string::npos || name.starts_with('/') || name.find('\\') != std::string::npos) {
            return std::unexpected("Unsafe archive path '" + name + "' in project bundle.");
        }
        if (st.size > max_entry_bytes) return std::unexpected("Archive entry '" + name + "' exceeds size limit.");
        // Tested before adding, so the sum cannot wrap round and slip under max_total_bytes.
        if (total > UINT64_MAX - st.size) return std::unexpected("Archive size overflow.");
        total += st.size;
        if (total > max_total_bytes) return std::unexpected("Archive expanded size exceeds safe limit.");
        if (entries.contains(name)) return std::unexpected("Duplicate archive entry '" + name + "' in project bundle.");
        if (st.encryption_method != ZIP_EM_NONE) {
            return std::unexpected("Archive entry '" + name + "' is encrypted; project bundles are never encrypted.");
        }
        if (!supported_method(st.comp_method)) {
            return std::unexpected("Archive entry '" + name + "' uses unsupported compression method " +
                                   std::to_string(st.comp_method) + ".");
        }
        entries.emplace(name, st.size);
    }
    return entries;
}

std::expected<EntryStream, Failure> open_entry_stream(const BundleArchive& archive, std::string_view name) {
    zip_t* za = archive.handle();
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(za, key.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return std::unexpected(archive_error(za));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::unexpected(archive_error(za));
    // Encryption and method are tested again, so both rules also hold for callers that skipped
    // validate_bundle_entries.
    if (st.encryption_method != ZIP_EM_NONE) return std::unexpected("Archive entry '" + key + "' is encrypted.");
    if (!supported_method(st.comp_method)) {
        return std::unexpected("Archive entry '" + key + "' uses unsupported compression method " +
                               std::to_string(st.comp_method) + ".");
    }
    auto state = std::make_unique<EntryStream::State>();
    state->zstd = st.comp_method == method_zstd;
    state->name = base_core::file::printable_text(key);
    // libzip has no zstd: such entries are read raw and inflated here.
    state->file = zip_fopen_index(za, static_cast<zip_uint64_t>(index), state->zstd ? ZIP_FL_COMPRESSED : 0);
    if (!state->file) return std::unexpected(archive_error(za));
    if (state->zstd) {
        state->dstream = ZSTD_createDStream();
        if (!state->dstream) return std::unexpected("cannot allocate a zstd decoder");
        // Frames needing more than 128 MiB of window are refused.
        ZSTD_DCtx_setParameter(state->dstream, ZSTD_d_windowLogMax, 27);
        state->input.resize(copy_chunk_bytes);
        // libzip verifies the checksum only of data it expands itself, so for raw zstd bytes the
        // expected value is kept and compared in read.
        state->expected_crc = st.crc;
    }
    return EntryStream(std::move(state), st.size);
}

// Returns how many bytes were put in out, and 0 only at the end, so out must have room for at
// least one. A zstd entry's checksum is compared at that last call: a caller that stops sooner has
// not had the data verified.
std::expected<std::size_t, Failure> EntryStream::read(std::span<std::byte> out) {
    State& s = *state_;
    if (!s.zstd) {
        const zip_int64_t n = zip_fread(s.file, out.data(), out.size());
        if (n < 0) return std::unexpected(entry_read_error(s.file, s.name));
        return static_cast<std::size_t>(n);
    }
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    // The decoder may take in input without giving output; returning 0 then would look like the
    // end.
    while (output.pos == 0) {
        if (s.in.pos == s.in.size && !s.input_done) {
            const zip_int64_t n = zip_fread(s.file, s.input.data(), s.input.size());
            if (n < 0) return std::unexpected(entry_read_error(s.file, s.name));
            if (n == 0) {
                s.input_done = true;
            } else {
                s.in = ZSTD_inBuffer{s.input.data(), static_cast<std::size_t>(n), 0};
            }
        }
        if (s.in.pos == s.in.size && s.input_done) {
            // The input may stop only between frames.
            if (!s.frame_done) return std::unexpected(std::string(damaged) + s.name + " is cut short");
            if (static_cast<std::uint32_t>(s.crc) != s.expected_crc) {
                return std::unexpected(std::string(damaged) + s.name + " fails its checksum");
            }
            return 0;
        }
        if (s.at_frame_start) {
            const std::size_t left = s.in.size - s.in.pos;
            if (left < 4 && !s.input_done) {
                // The frame's first bytes straddle two reads: keep them and read on behind them.
                std::memmove(s.input.data(), static_cast<const std::byte*>(s.in.src) + s.in.pos, left);
                const zip_int64_t n = zip_fread(s.file, s.input.data() + left, s.input.size() - left);
                if (n < 0) return std::unexpected(entry_read_error(s.file, s.name));
                // With nothing more to read, the next round skips both tests and gives the short
                // rest to the decoder. With 2 bytes left and 100 read, in covers 102.
                if (n == 0) s.input_done = true;
                s.in = ZSTD_inBuffer{s.input.data(), left + static_cast<std::size_t>(n), 0};
                continue;
            }
            if (left >= 4 && base_core::zstd::legacy_frame(static_cast<const std::byte*>(s.in.src) + s.in.pos)) {
                return std::unexpected(std::string(damaged) + s.name +
                                       " cannot be expanded (zstd: a frame of an old format)");
            }
            s.at_frame_start = false;
        }
        const std::size_t rc = ZSTD_decompressStream(s.dstream, &output, &s.in);
        if (ZSTD_isError(rc)) {
            return std::unexpected(std::string(damaged) + s.name + " cannot be expanded (zstd: " +
                                   ZSTD_getErrorName(rc) + ")");
        }
        // 0 means a frame is decoded and flushed in full. Another may follow in the same entry, so
        // the next bytes are tested as a frame start again.
        s.frame_done = rc == 0;
        s.at_frame_start = rc == 0;
    }
    // The checksum runs over expanded bytes across all frames, in the order they are handed out.
    s.crc = crc32(s.crc, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(output.pos));
    return output.pos;
}

}  // namespace murrel_quindle_engine::infra::bundle
