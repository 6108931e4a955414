/*
 * Gives the decoder seekable bytes from a file or from memory, both bounded by a fixed length. The
 * file source keeps its position in the descriptor itself, the memory source in a member, and both
 * work out seek targets with the same range check. Seeking exactly to the end is allowed, and
 * reads there return 0 bytes.
 */
#include "codec-core/byte_source.hpp"

#include "base-core/os_error_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace codec_core::audio::decode::source {
namespace {

class SnapshotSeekCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "audio snapshot"; }
    std::string message(int) const override {
        return "audio decoder attempted to seek outside the inspected file snapshot";
    }
    // Lets callers compare the error with std::errc::invalid_argument without knowing this
    // category.
    std::error_condition default_error_condition(int) const noexcept override {
        return std::errc::invalid_argument;
    }
};

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// base + offset when it lands inside [0, length].
std::optional<std::uint64_t> seek_target(std::uint64_t base, std::int64_t offset, std::uint64_t length) {
    if (offset < 0) {
        // Negating the smallest int64 directly would overflow, so 1 is added first and given back
        // after the conversion: -3 becomes 2, then 3.
        const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) return std::nullopt;
        return base - back;
    }
    const auto forward = static_cast<std::uint64_t>(offset);
    // Compares by subtraction so that base + forward cannot wrap. With length 100 and base 60, an
    // offset of 40 reaches 100 and passes, while 50 is refused because 60 > 50.
    if (forward > length || base > length - forward) return std::nullopt;
    return base + forward;
}

}  // namespace

std::error_code snapshot_seek_error() {
    // An error_code keeps a pointer to its category and compares it by address, so there must be
    // one object that outlives every code. The value is 1 because 0 would mean no error.
    static const SnapshotSeekCategory category;
    return std::error_code(1, category);
}

std::expected<std::size_t, std::error_code> read_fully(ByteSource& source, std::span<std::byte> out) {
    std::size_t done = 0;
    // A read may return fewer bytes than asked for without being at the end; only 0 ends the loop
    // early. On an error the count so far is lost, though `out` may already be partly filled.
    while (done < out.size()) {
        auto got = source.read(out.subspan(done));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

std::expected<FileSnapshotSource, CodecError> FileSnapshotSource::open(const std::string& path) {
    // Non-blocking so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(CodecError::io(last_error()));
    struct stat st {};
    // Asks about the open descriptor, not the path, so the check holds for the very file that will
    // be read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const auto err = last_error();
        ::close(fd);
        return std::unexpected(CodecError::io(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(CodecError::invalid_input("audio source '" + base_core::file::printable_path(path) + "' is not a regular file"));
    }
    // Non-blocking mode was only needed for the open. A failure to clear it is not reported.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return FileSnapshotSource(fd, static_cast<std::uint64_t>(st.st_size));
}

// The moved-from object is left with -1, so the descriptor is closed by one owner only.
FileSnapshotSource::FileSnapshotSource(FileSnapshotSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), length_(other.length_) {}

FileSnapshotSource& FileSnapshotSource::operator=(FileSnapshotSource&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        length_ = other.length_;
    }
    return *this;
}

FileSnapshotSource::~FileSnapshotSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> FileSnapshotSource::read(std::span<std::byte> out) {
    auto pos = position();
    if (!pos) return std::unexpected(pos.error());
    if (*pos >= length_ || out.empty()) return 0;
    // Capped at the recorded length, so appended bytes stay out of reach: at position 90 of 100, a
    // request for 64 bytes reads at most 10.
    const std::uint64_t want = std::min<std::uint64_t>(out.size(), length_ - *pos);
    for (;;) {
        const ssize_t got = ::read(fd_, out.data(), static_cast<std::size_t>(want));
        if (got >= 0) return static_cast<std::size_t>(got);
        // A read interrupted by a signal before any data arrived is tried again.
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<std::uint64_t, std::error_code> FileSnapshotSource::seek(std::int64_t offset, SeekFrom from) {
    std::uint64_t base = 0;
    if (from == SeekFrom::end) {
        base = length_;
    } else if (from == SeekFrom::current) {
        auto pos = position();
        if (!pos) return std::unexpected(pos.error());
        base = *pos;
    }
    const auto target = seek_target(base, offset, length_);
    // The target must also fit off_t, or the cast for lseek would change it.
    if (!target || *target > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return std::unexpected(snapshot_seek_error());
    }
    if (::lseek(fd_, static_cast<off_t>(*target), SEEK_SET) < 0) return std::unexpected(last_error());
    return *target;
}

std::expected<std::uint64_t, std::error_code> FileSnapshotSource::position() {
    // Moving by 0 from the current place reports the position without changing it.
    const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) return std::unexpected(last_error());
    if (static_cast<std::uint64_t>(pos) > length_) return std::unexpected(snapshot_seek_error());
    return static_cast<std::uint64_t>(pos);
}

std::expected<std::size_t, std::error_code> MemorySource::read(std::span<std::byte> out) {
    if (position_ >= bytes_.size()) return 0;
    // The position is below the size here, so the subtraction cannot wrap, and the result never
    // exceeds out.size().
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - position_);
    std::memcpy(out.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::expected<std::uint64_t, std::error_code> MemorySource::seek(std::int64_t offset, SeekFrom from) {
    const std::uint64_t base = from == SeekFrom::start ? 0 : from == SeekFrom::end ? bytes_.size() : position_;
    const auto target = seek_target(base, offset, bytes_.size());
    // A refused seek leaves the position as it was.
    if (!target) return std::unexpected(snapshot_seek_error());
    position_ = *target;
    return position_;
}

}  // namespace codec_core::audio::decode::source
