#include "ui-toolkit/id.hpp"

namespace ui_toolkit {
namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

std::uint64_t fnv(std::uint64_t hash, std::string_view bytes) noexcept {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= fnv_prime;
    }
    return hash;
}

// Final avalanche (splitmix64) so that near names give far ids.
std::uint64_t mix(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x == 0 ? 1 : x;  // 0 stays the null id
}

}  // namespace

Id Id::from_name(std::string_view name) noexcept { return Id(mix(fnv(fnv_offset, name))); }

Id Id::with(std::string_view name) const noexcept {
    // The length goes in first so that ("ab", "c") and ("a", "bc") chains differ.
    std::uint64_t h = fnv_offset ^ value_;
    h *= fnv_prime;
    h ^= name.size() + 0x9e37u;
    h *= fnv_prime;
    return Id(mix(fnv(h, name)));
}

Id Id::with(std::uint64_t number) const noexcept {
    return Id(mix(value_ * 0x9e3779b97f4a7c15ull + number + 0x632be59bd9b4e019ull));
}

}  // namespace ui_toolkit
