#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace ui_toolkit {

// A widget id: a stable 64-bit hash, the same in every run. Children derive from parents
// with with(), so "menu".with("row").with(3) names one thing everywhere.
class Id {
public:
    constexpr Id() = default;
    constexpr explicit Id(std::uint64_t value) : value_(value) {}

    static Id from_name(std::string_view name) noexcept;
    Id with(std::string_view name) const noexcept;
    Id with(std::uint64_t number) const noexcept;
    Id with(const char* name) const noexcept { return with(std::string_view(name)); }
    Id with(int number) const noexcept { return with(static_cast<std::uint64_t>(number)); }

    constexpr std::uint64_t value() const noexcept { return value_; }
    constexpr bool is_null() const noexcept { return value_ == 0; }
    friend constexpr bool operator==(Id, Id) = default;

private:
    std::uint64_t value_ = 0;
};

}  // namespace ui_toolkit

template <>
struct std::hash<ui_toolkit::Id> {
    std::size_t operator()(ui_toolkit::Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};
