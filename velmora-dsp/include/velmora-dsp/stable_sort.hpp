#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora_dsp {

// The component's one stable sort: insertion sort up to 20 items, beyond that a run-based merge
// sort (natural runs, extended to 10 items by insertion, merged under the usual run-length
// invariants). Several of our orders are not strict weak orders (NaN compared as equal, the
// windowed ranking of the legacy estimate), and for those the result depends on exactly which
// pairs get compared, so every ranked list goes through this one routine.
namespace detail {

// Moves v[i] left past every predecessor it goes before.
template <class T, class Less>
void insert_tail(std::vector<T>& v, std::size_t begin, std::size_t i, Less& less) {
    if (!less(v[i], v[i - 1])) return;
    T item = std::move(v[i]);
    std::size_t j = i;
    while (j > begin && less(item, v[j - 1])) {
        v[j] = std::move(v[j - 1]);
        --j;
    }
    v[j] = std::move(item);
}

// Merges the sorted ranges [begin, mid) and [mid, end), buffering the shorter one.
template <class T, class Less>
void merge_runs(std::vector<T>& v, std::size_t begin, std::size_t mid, std::size_t end, Less& less,
                std::vector<T>& buf) {
    const std::size_t left_len = mid - begin;
    const std::size_t right_len = end - mid;
    buf.clear();
    if (left_len <= right_len) {
        buf.assign(std::make_move_iterator(v.begin() + begin), std::make_move_iterator(v.begin() + mid));
        std::size_t l = 0, r = mid, out = begin;
        while (l < buf.size() && r < end) {
            if (less(v[r], buf[l])) v[out++] = std::move(v[r++]);
            else v[out++] = std::move(buf[l++]);
        }
        while (l < buf.size()) v[out++] = std::move(buf[l++]);
    } else {
        buf.assign(std::make_move_iterator(v.begin() + mid), std::make_move_iterator(v.begin() + end));
        std::size_t l = mid, r = buf.size(), out = end;
        while (l > begin && r > 0) {
            if (less(buf[r - 1], v[l - 1])) v[--out] = std::move(v[--l]);
            else v[--out] = std::move(buf[--r]);
        }
        while (r > 0) v[--out] = std::move(buf[--r]);
    }
}

struct Run {
    std::size_t start;
    std::size_t len;
};

inline std::size_t collapse_at(const std::vector<Run>& runs, std::size_t len, bool& found) {
    const std::size_t n = runs.size();
    found = false;
    if (n >= 2 && (runs[n - 1].start + runs[n - 1].len == len || runs[n - 2].len <= runs[n - 1].len ||
                   (n >= 3 && runs[n - 3].len <= runs[n - 2].len + runs[n - 1].len) ||
                   (n >= 4 && runs[n - 4].len <= runs[n - 3].len + runs[n - 2].len))) {
        found = true;
        return (n >= 3 && runs[n - 3].len < runs[n - 1].len) ? n - 3 : n - 2;
    }
    return 0;
}

}  // namespace detail

template <class T, class Less>
void stable_sort_by(std::vector<T>& v, Less less) {
    constexpr std::size_t max_insertion = 20;
    constexpr std::size_t min_run = 10;
    const std::size_t len = v.size();
    if (len <= max_insertion) {
        for (std::size_t i = 1; i < len; ++i) detail::insert_tail(v, 0, i, less);
        return;
    }
    // Runs are found from the front; the stack holds them left to right.
    std::vector<detail::Run> runs;
    std::vector<T> buf;
    buf.reserve(len / 2);
    std::size_t start = 0;
    while (start < len) {
        std::size_t end = start + 1;
        if (end < len) {
            if (less(v[end], v[end - 1])) {
                while (end + 1 < len && less(v[end + 1], v[end])) ++end;
                ++end;
                std::reverse(v.begin() + start, v.begin() + end);
            } else {
                while (end + 1 < len && !less(v[end + 1], v[end])) ++end;
                ++end;
            }
        }
        while (end < len && end - start < min_run) {
            ++end;
            detail::insert_tail(v, start, end - 1, less);
        }
        runs.push_back({start, end - start});
        start = end;
        for (;;) {
            bool found = false;
            const std::size_t r = detail::collapse_at(runs, len, found);
            if (!found) break;
            const detail::Run left = runs[r];
            const detail::Run right = runs[r + 1];
            detail::merge_runs(v, left.start, right.start, right.start + right.len, less, buf);
            runs[r] = {left.start, left.len + right.len};
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r) + 1);
        }
    }
}

}  // namespace velmora_dsp
