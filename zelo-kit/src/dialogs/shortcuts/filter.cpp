/*
 * Narrows the shortcut groups to a query and a category, and splits key labels into the pieces
 * drawn as key caps. Matching works on lower-cased text with the query trimmed first, and kept
 * entries carry the normalized label. A label is cut in two steps, at " / " into alternatives and
 * then at "+" into keys.
 */
#include <algorithm>

#include "base-core/unicode_text.hpp"
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"

namespace zelo_kit::dialogs {
namespace {

char32_t lower_char(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Capitals in these two ranges have odd code points, so 0x141 becomes 0x142; the last
        // return of this block serves pairs with an even capital, such as 0x104 and 0x105.
        const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (odd_upper) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x460 && c <= 0x4FF && c % 2 == 0) return c + 1;
    if (c >= 0x1E00 && c <= 0x1EFF && c % 2 == 0) return c + 1;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

// from must not be empty, or the search would match forever. The position moves past each
// replacement, so a to that contains from is not replaced again.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

std::string_view trim(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : base_core::text::decode_utf8(text)) base_core::text::append_utf8(out, lower_char(c));
    return out;
}

std::string normalize_key_label(std::string_view keys) {
    std::string s(keys);
    // The combined forms go first: if Cmd were replaced before them, "Ctrl / Cmd+S" would become
    // "Ctrl / Ctrl+S", two alternatives, instead of "Ctrl+S".
    s = replace_all(std::move(s), "Ctrl / Cmd", "Ctrl");
    s = replace_all(std::move(s), "Ctrl/Cmd", "Ctrl");
    s = replace_all(std::move(s), "Cmd+", "Ctrl+");
    s = replace_all(std::move(s), "Cmd", "Ctrl");
    s = replace_all(std::move(s), "Option+", "Alt+");
    s = replace_all(std::move(s), "Option", "Alt");
    return s;
}

ShortcutFilterResult filter_shortcut_groups(const std::vector<ShortcutGroup>& groups, std::string_view query,
                                            std::optional<std::size_t> category) {
    ShortcutFilterResult out;
    const std::string q = lower_text(trim(query));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const ShortcutGroup& g = groups[i];
        // Counted before the category is tested, so the total covers every group, while kept
        // covers only what passes.
        out.total += g.entries.size();
        if (category && *category != i) continue;
        const bool whole = q.empty() || lower_text(g.title).find(q) != std::string::npos;
        FilteredGroup fg;
        fg.title = g.title;
        fg.icon = g.icon;
        fg.index = i;
        for (const ShortcutEntry& e : g.entries) {
            const std::string shown = normalize_key_label(e.keys);
            // Both the raw and the normalized keys are searched, so "cmd" and "ctrl" each find
            // "Cmd+S". A match in the group's title keeps all its entries.
            const bool keep = whole || lower_text(e.label).find(q) != std::string::npos ||
                              lower_text(e.keys).find(q) != std::string::npos || lower_text(shown).find(q) != std::string::npos;
            if (keep) fg.entries.push_back({shown, e.label});
        }
        if (fg.entries.empty()) continue;
        out.kept += fg.entries.size();
        out.groups.push_back(std::move(fg));
    }
    return out;
}

// Only a slash with a space on both sides separates, so "Ctrl+/" stays whole. There is always at
// least one piece, empty for an empty label.
std::vector<std::string> split_alternatives(std::string_view keys) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = keys.find(" / ", pos);
        out.emplace_back(trim(keys.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos)));
        if (at == std::string_view::npos) break;
        pos = at + 3;
    }
    return out;
}

std::vector<std::string> split_chord_keys(std::string_view alt) {
    alt = trim(alt);
    if (alt.empty()) return {""};
    if (alt == "+") return {"+"};
    // A doubled plus at the end stands for the plus key: "Ctrl++" recurses on "Ctrl" and yields
    // "Ctrl" and "+".
    if (alt.size() > 2 && alt.ends_with("++")) {
        std::vector<std::string> out = split_chord_keys(alt.substr(0, alt.size() - 2));
        if (out.size() == 1 && out[0].empty()) out.clear();
        out.emplace_back("+");
        return out;
    }
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = alt.find('+', pos);
        const std::string_view part = trim(alt.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (!part.empty()) out.emplace_back(part);
        if (at == std::string_view::npos) break;
        pos = at + 1;
    }
    // Text made only of separators, such as "++", is kept whole, so the result is never empty.
    if (out.empty()) out.emplace_back(alt);
    return out;
}

}  // namespace zelo_kit::dialogs
