/*
 * Turns the JSON text of a release reply into a Reply, or into a message that says what did not
 * fit. The reply and its nested download go through the same field reader, which accepts an object
 * or a positional array and hands each value to a callback that checks its type and stores it. The
 * first error ends the parse and is passed up as text, so a caller sees a complete Reply or none
 * at all.
 */
#include "update-kit/release/reply_json.hpp"

#include <array>
#include <functional>
#include <optional>

#include "base-core/json_value.hpp"

namespace update_kit::release {
namespace {

using base_core::json::Value;
using Fail = std::unexpected<std::string>;

std::expected<std::string, std::string> text_of(const Value& v, std::string_view field) {
    if (const std::string* s = v.as_string()) return *s;
    return Fail("invalid type: " + base_core::json::describe_json_value(v) + ", expected a string for `" +
                std::string(field) + "`");
}

std::expected<bool, std::string> bool_of(const Value& v, std::string_view field) {
    if (const bool* b = v.as_bool()) return *b;
    return Fail("invalid type: " + base_core::json::describe_json_value(v) + ", expected a boolean for `" +
                std::string(field) + "`");
}

std::expected<std::uint64_t, std::string> size_of(const Value& v, std::string_view field) {
    if (const std::uint64_t* n = v.as_unsigned()) return *n;
    return Fail("invalid type: " + base_core::json::describe_json_value(v) + ", expected u64 for `" +
                std::string(field) + "`");
}

// Fills fields by name from an object or by position from an array of exactly N values;
// `required` counts the leading fields an object must name.
template <std::size_t N>
std::expected<void, std::string> read_fields(
    const Value& v, const std::array<std::string_view, N>& names, std::size_t required,
    const std::function<std::expected<void, std::string>(std::size_t, const Value&)>& put) {
    // Marks fields already stored. It catches repeats in an object and is checked against the
    // required names at the end.
    std::array<bool, N> seen{};
    if (const auto* array = v.as_array()) {
        // An array has no names, so its length must be exact: even an optional trailing field has
        // to be given, as null if its reader allows that.
        if (array->size() != N) {
            return Fail("invalid length " + std::to_string(array->size()) + ", expected " + std::to_string(N) +
                        " elements");
        }
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (auto r = put(i, (*array)[i]); !r) return r;
            seen[i] = true;
        }
    } else if (const auto* object = v.as_object()) {
        for (const auto& [key, value] : *object) {
            std::size_t i = 0;
            while (i < N && names[i] != key) ++i;
            // Unknown keys are skipped before the duplicate test, so only a repeated known name is
            // an error.
            if (i == N) continue;
            if (seen[i]) return Fail("duplicate field `" + key + "`");
            seen[i] = true;
            if (auto r = put(i, value); !r) return r;
        }
    } else {
        return Fail("invalid type: " + base_core::json::describe_json_value(v) + ", expected a map");
    }
    // Only the leading names are required, so an optional field has to stay at the end of its
    // names array.
    for (std::size_t i = 0; i < required; ++i) {
        if (!seen[i]) return Fail("missing field `" + std::string(names[i]) + "`");
    }
    return {};
}

std::expected<std::optional<Download>, std::string> download_of(const Value& v) {
    // A null download is a valid answer and gives an empty optional, not an error.
    if (v.is_null()) return std::optional<Download>{};
    // The position in this list is the index that put receives, so names, slots and the special
    // case for size must keep the same order.
    static constexpr std::array<std::string_view, 8> names{"version", "fileName", "size", "sha256",
                                                           "url",     "platform", "arch", "kind"};
    Download d;
    auto put = [&](std::size_t i, const Value& value) -> std::expected<void, std::string> {
        if (i == 2) {
            auto n = size_of(value, names[i]);
            if (!n) return Fail(n.error());
            d.size = *n;
            return {};
        }
        auto s = text_of(value, names[i]);
        if (!s) return Fail(s.error());
        // The nullptr holds the place of size, which has returned above, so it is never
        // dereferenced.
        std::string* slots[] = {&d.version, &d.fileName, nullptr, &d.sha256, &d.url, &d.platform, &d.arch, &d.kind};
        *slots[i] = std::move(*s);
        return {};
    };
    if (auto r = read_fields<8>(v, names, 8, put); !r) return Fail(r.error());
    return std::optional<Download>(std::move(d));
}

}  // namespace

std::expected<Reply, std::string> parse_reply_json(std::string_view body) {
    auto parsed = base_core::json::parse_json(body);
    if (!parsed) return Fail(parsed.error());
    static constexpr std::array<std::string_view, 6> names{"product", "currentVersion", "latestVersion",
                                                           "channel", "updateAvailable", "download"};
    Reply reply;
    auto put = [&](std::size_t i, const Value& value) -> std::expected<void, std::string> {
        // Indexes 4 and 5 leave early because they are not text; the slots array below covers 0 to
        // 3 only.
        if (i == 4) {
            auto b = bool_of(value, names[i]);
            if (!b) return Fail(b.error());
            reply.updateAvailable = *b;
            return {};
        }
        if (i == 5) {
            auto d = download_of(value);
            if (!d) return Fail(d.error());
            reply.download = std::move(*d);
            return {};
        }
        auto s = text_of(value, names[i]);
        if (!s) return Fail(s.error());
        std::string* slots[] = {&reply.product, &reply.currentVersion, &reply.latestVersion, &reply.channel};
        *slots[i] = std::move(*s);
        return {};
    };
    // Five of the six names are required: an object may leave out download, and reply.download
    // then keeps its initial value.
    if (auto r = read_fields<6>(*parsed, names, 5, put); !r) return Fail(r.error());
    return reply;
}

}  // namespace update_kit::release
