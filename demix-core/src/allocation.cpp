/*
 * Turns a failed allocation of zeroed floats into an error value, so callers need no try block.
 */
#include "allocation.hpp"

#include <new>
#include <stdexcept>

namespace demix_core::separation::detail {

std::expected<std::vector<float>, SeparationError> zero_floats(std::string what, std::uint64_t count) {
    // The byte count saturates instead of wrapping: 2^62 floats would need 2^64 bytes, which would
    // otherwise be reported as 0.
    const std::uint64_t bytes = count > UINT64_MAX / sizeof(float) ? UINT64_MAX : count * sizeof(float);
    try {
        std::vector<float> out;
        if (count > out.max_size()) return std::unexpected(SeparationError::allocation(std::move(what), bytes));
        out.resize(static_cast<std::size_t>(count));
        return out;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(SeparationError::allocation(std::move(what), bytes));
}

}  // namespace demix_core::separation::detail
