/*
 * Keeps one product's update settings in a small JSON file that several processes may use at once.
 * Every change goes through locked_change, which reads the current file under a lock, edits it and
 * replaces it, so concurrent changes do not overwrite each other. Plain reads take no lock;
 * load_update_prefs therefore tests its finding again inside the lock before it clears a pending
 * version.
 */
#include "update-kit/release/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "base-core/atomic_file.hpp"
#include "base-core/json_value.hpp"
#include "base-core/json_writer.hpp"
#include "update-kit/release/lock_file.hpp"
#include "update-kit/release/system_error.hpp"

namespace update_kit::release {
namespace {

using Fail = std::unexpected<std::string>;
using base_core::json::Value;

// One day: 24 * 60 * 60.
constexpr std::uint64_t check_interval_seconds = 86400;

// The error is the raw errno, so that read_update_prefs can tell a file that does not exist from
// other failures.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string text;
    std::array<char, 4096> block;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        text.append(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string type_error(const Value& v, std::string_view expected, std::string_view field) {
    return "invalid type: " + base_core::json::describe_json_value(v) + ", expected " + std::string(expected) +
           " for `" + std::string(field) + "`";
}

// Reads the file under the lock, applies the change and writes the result in its place.
template <typename Change>
std::expected<Prefs, std::string> locked_change(const PrefsPlace& place, std::string_view product, Change&& change) {
    const auto path = update_prefs_path(place, product);
    if (!path) return Fail(path.error());
    const std::filesystem::path folder = path->parent_path();
    if (folder.empty()) return Fail(std::string("Invalid update settings directory"));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Fail(os_error_text(ec.value()));
    // The lock is on a file of its own, so it works before updates.json exists and does not depend
    // on that file staying the same one. It is released when lock goes out of scope, after the
    // commit.
    auto lock = LockFile::open(folder / "updates.lock");
    if (!lock) return Fail(lock.error());
    if (auto locked = lock->lock(); !locked) return Fail(locked.error());
    auto prefs = read_update_prefs(*path);
    // Settings that cannot be read or parsed stop the change here, and the file stays as it was.
    if (!prefs) return prefs;
    // The callback must not start another locked_change for the same product: that would open the
    // lock file anew and wait for the lock held here.
    change(*prefs);
    auto file = base_core::file::AtomicFile::create(*path, temporary_prefix, "", temporary_name_attempts);
    if (!file) return Fail(replace_error_text(file.error(), folder));
    if (auto w = file->write(prefs_json(*prefs)); !w) return Fail(replace_error_text(w.error(), folder));
    if (auto c = file->commit(); !c) return Fail(replace_error_text(c.error(), folder));
    return prefs;
}

}  // namespace

// A clock set before 1970 gives 0, since the cast would turn a negative count into a huge number.
std::uint64_t system_now_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::expected<std::filesystem::path, std::string> update_prefs_path(const PrefsPlace& place, std::string_view product) {
    if (!place.folders.config) return Fail(std::string(no_config_dir_message));
    return *place.folders.config / base_core::file::vendor_folder / std::string(product) / "updates.json";
}

// The result reads back through parse_prefs_json, for example
// {"automatic":true,"last_check":500,"pending":null}.
std::string prefs_json(const Prefs& prefs) {
    std::string out = "{\"automatic\":";
    out += prefs.automatic ? "true" : "false";
    out += ",\"last_check\":" + std::to_string(prefs.last_check) + ",\"pending\":";
    if (prefs.pending) {
        base_core::json::append_json_string(out, *prefs.pending);
    } else {
        out += "null";
    }
    out += '}';
    return out;
}

// Accepts an object by field name or an array by position, so [true,500] and
// {"automatic":true,"last_check":500} give the same settings. pending may be absent, the other two
// fields may not.
std::expected<Prefs, std::string> parse_prefs_json(std::string_view text) {
    auto parsed = base_core::json::parse_json(text);
    if (!parsed) return Fail(parsed.error());
    static constexpr std::array<std::string_view, 3> names{"automatic", "last_check", "pending"};
    Prefs prefs;
    std::array<bool, 3> seen{};
    // Stores one value by its index in names. Both input shapes use it, so the type rules are the
    // same for each.
    auto put = [&](std::size_t i, const Value& v) -> std::expected<void, std::string> {
        if (i == 0) {
            if (!v.as_bool()) return Fail(type_error(v, "a boolean", names[i]));
            prefs.automatic = *v.as_bool();
        } else if (i == 1) {
            if (!v.as_unsigned()) return Fail(type_error(v, "u64", names[i]));
            prefs.last_check = *v.as_unsigned();
        } else if (v.is_null()) {
            prefs.pending.reset();
        } else if (const std::string* s = v.as_string()) {
            prefs.pending = *s;
        } else {
            return Fail(type_error(v, "a string or null", names[i]));
        }
        seen[i] = true;
        return {};
    };
    if (const auto* array = parsed->as_array()) {
        if (array->size() < 2 || array->size() > 3) {
            return Fail("invalid length " + std::to_string(array->size()) + ", expected 2 or 3 elements");
        }
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (auto r = put(i, (*array)[i]); !r) return Fail(r.error());
        }
    } else if (const auto* object = parsed->as_object()) {
        for (const auto& [key, value] : *object) {
            std::size_t i = 0;
            while (i < names.size() && names[i] != key) ++i;
            // Unknown fields are skipped, while a known one that appears twice is an error.
            if (i == names.size()) continue;
            if (seen[i]) return Fail("duplicate field `" + key + "`");
            if (auto r = put(i, value); !r) return Fail(r.error());
        }
    } else {
        return Fail("invalid type: " + base_core::json::describe_json_value(*parsed) + ", expected a map");
    }
    // Stops at 2 because pending, at index 2, is optional.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!seen[i]) return Fail("missing field `" + std::string(names[i]) + "`");
    }
    return prefs;
}

std::expected<Prefs, std::string> read_update_prefs(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (!text) {
        // No file yet means default settings, not a failure.
        if (text.error() == ENOENT) return Prefs{};
        return Fail(os_error_text(text.error()));
    }
    return parse_prefs_json(*text);
}

// When the running version has reached the pending one, clears the pending entry and returns that
// version as the second member; otherwise the second member is empty.
std::expected<LoadedPrefs, std::string> load_update_prefs(const PrefsPlace& place, std::string_view product,
                                                          std::string_view running_version) {
    const auto path = update_prefs_path(place, product);
    if (!path) return Fail(path.error());
    auto prefs = read_update_prefs(*path);
    if (!prefs) return Fail(prefs.error());
    if (prefs->pending) {
        const auto pending = parse_semver(*prefs->pending);
        const auto running = parse_semver(running_version);
        // With 1.4.0 pending, running 1.4.0 compares as 0 and clears it, while 1.3.9 compares
        // below and leaves it. If either text does not parse, the entry stays.
        if (pending && running && compare_semver(*running, *pending) >= 0) {
            const std::string read_text = *prefs->pending;
            auto written = locked_change(place, product, [&](Prefs& p) {
                // The first read was made without the lock, so another process may have stored a
                // different version since; that one must survive.
                if (p.pending == read_text) p.pending.reset();
            });
            if (!written) return Fail(written.error());
            return LoadedPrefs{std::move(*written), *pending};
        }
    }
    return LoadedPrefs{std::move(*prefs), std::nullopt};
}

// Decides and records in one locked step, so two processes asking for an automatic check at the
// same moment do not both get it. If the write fails, the caller gets an error and no claim.
std::expected<ClaimedCheck, std::string> claim_update_check(const PrefsPlace& place, std::string_view product,
                                                            bool automatic) {
    bool due = false;
    auto written = locked_change(place, product, [&](Prefs& p) {
        // Read inside the lock, because waiting for it can take time and another process may have
        // just set last_check.
        const std::uint64_t now = place.now();
        if (!automatic) {
            // A check asked for by hand is due even when automatic checks are off, and it restarts
            // the interval as well.
            due = true;
        } else if (p.automatic) {
            // With last_check at 1000000, a check is due from 1086400 on. A clock set back makes
            // now smaller; testing that first avoids an unsigned wrap, and the check is due at
            // once, which also resets last_check.
            due = now < p.last_check || now - p.last_check >= check_interval_seconds;
        }
        if (due) p.last_check = now;
    });
    if (!written) return Fail(written.error());
    return ClaimedCheck{std::move(*written), due};
}

std::expected<Prefs, std::string> set_automatic_checks(const PrefsPlace& place, std::string_view product,
                                                       bool automatic) {
    return locked_change(place, product, [&](Prefs& p) { p.automatic = automatic; });
}

// Replaces whatever version was pending before.
std::expected<Prefs, std::string> set_pending_update(const PrefsPlace& place, std::string_view product,
                                                     std::string_view version) {
    return locked_change(place, product, [&](Prefs& p) { p.pending = std::string(version); });
}

std::expected<Prefs, std::string> clear_pending_update(const PrefsPlace& place, std::string_view product,
                                                       std::string_view version) {
    return locked_change(place, product, [&](Prefs& p) {
        // Compares the exact text, so a different version stored in the meantime is kept.
        if (p.pending && *p.pending == version) p.pending.reset();
    });
}

}  // namespace update_kit::release
