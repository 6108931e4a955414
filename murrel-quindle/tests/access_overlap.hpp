#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"

// Reading a screenshot's accessibility tree for the layout checks of the GUI tests.
namespace murrel_quindle::views::testing {

struct TreeNode {
    std::string label, kind;
    float x0, y0, x1, y1;
    std::vector<std::uint64_t> path;  // ids from the root down to it
    bool in_toast = false;            // inside a notification card
};

// Every node of the tree with a rectangle, in reading order; empty when the file does not read.
inline std::vector<TreeNode> tree_nodes(const std::filesystem::path& tree_file, bool& readable) {
    std::vector<TreeNode> nodes;
    std::ifstream in(tree_file);
    const nlohmann::json tree = nlohmann::json::parse(in, nullptr, false);
    readable = !tree.is_discarded();
    if (!readable) return nodes;
    std::function<void(const nlohmann::json&, std::vector<std::uint64_t>, bool)> walk =
        [&](const nlohmann::json& n, std::vector<std::uint64_t> path, bool in_toast) {
            path.push_back(n.value("id", std::uint64_t{0}));
            const std::string kind = n.value("kind", "");
            const auto r = n.value("rect", std::vector<float>{});
            if (r.size() == 4 && r[2] > r[0] && r[3] > r[1])
                nodes.push_back({n.value("label", ""), kind, r[0], r[1], r[2], r[3], path, in_toast});
            for (const auto& c : n.value("children", nlohmann::json::array())) walk(c, path, in_toast || kind == "notification");
        };
    for (const auto& n : tree.value("nodes", nlohmann::json::array())) walk(n, {}, false);
    return nodes;
}

inline bool is_control(const TreeNode& n) {
    static const std::set<std::string> kinds = {"button",      "toggle_button", "check_box", "radio_button", "combo_box",
                                                "spin_button", "slider",        "text_edit", "link",         "menu_item"};
    return kinds.contains(n.kind);
}

inline bool overlap(const TreeNode& a, const TreeNode& b) {
    const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0.5f && h > 0.5f;
}

// The controls that overlap another control which is neither inside nor around it, as
// "label A / label B" per pair.
inline std::vector<std::string> overlapping_controls(const std::filesystem::path& tree_file) {
    bool readable = false;
    std::vector<TreeNode> controls = tree_nodes(tree_file, readable);
    if (!readable) return {"unreadable tree " + tree_file.string()};
    std::erase_if(controls, [](const TreeNode& n) { return !is_control(n); });
    const auto within = [](const TreeNode& a, const TreeNode& b) {
        return std::find(a.path.begin(), a.path.end(), b.path.back()) != a.path.end();
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const TreeNode &a = controls[i], &b = controls[j];
            if (within(a, b) || within(b, a)) continue;
            if (overlap(a, b)) out.push_back(a.label + " / " + b.label);
        }
    return out;
}

// The controls a toast covers, as "toast / control" per pair: every control outside the
// notification cards that a card overlaps.
inline std::vector<std::string> controls_under_toasts(const std::filesystem::path& tree_file) {
    bool readable = false;
    const std::vector<TreeNode> nodes = tree_nodes(tree_file, readable);
    if (!readable) return {"unreadable tree " + tree_file.string()};
    std::vector<std::string> out;
    for (const TreeNode& t : nodes) {
        if (t.kind != "notification") continue;
        for (const TreeNode& c : nodes)
            if (!c.in_toast && is_control(c) && overlap(t, c)) out.push_back(t.label + " / " + c.label);
    }
    return out;
}

}  // namespace murrel_quindle::views::testing
