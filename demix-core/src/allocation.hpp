#pragma once

#include <cstdint>
#include <expected>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "demix-core/separation/error.hpp"

namespace demix_core::separation::detail {

// `count` zero floats, or Allocation naming what they were for.
std::expected<std::vector<float>, SeparationError> zero_floats(std::string what, std::uint64_t count);

// Runs the body and turns any exception that escapes it into a SeparationError.
template <class Body>
auto without_exceptions(Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return std::unexpected(SeparationError::allocation("separation working memory", 0));
    } catch (const std::length_error&) {
        return std::unexpected(SeparationError::allocation("separation working memory", 0));
    } catch (const std::exception& e) {
        try {
            return std::unexpected(SeparationError::inference(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
    return std::unexpected(SeparationError::inference("unexpected failure"));
}

}  // namespace demix_core::separation::detail
