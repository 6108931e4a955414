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

// The controls that overlap another control which is neither inside nor around it, as
// "label A / label B" per pair.
inline std::vector<std::string> overlapping_controls(const std::filesystem::path& tree_file) {
    struct Control {
        std::string label;
        float x0, y0, x1, y1;
        std::vector<std::uint64_t> path;  // ids from the root down to it
    };
    std::vector<Control> controls;
    std::ifstream in(tree_file);
    const nlohmann::json tree = nlohmann::json::parse(in, nullptr, false);
    if (tree.is_discarded()) return {"unreadable tree " + tree_file.string()};
    const std::set<std::string> kinds = {"button", "check box", "radio button", "combo box", "spin button", "slider",
                                         "text edit", "link", "toggle"};
    std::function<void(const nlohmann::json&, std::vector<std::uint64_t>)> walk = [&](const nlohmann::json& n,
                                                                                     std::vector<std::uint64_t> path) {
        path.push_back(n.value("id", std::uint64_t{0}));
        const auto r = n.value("rect", std::vector<float>{});
        if (kinds.contains(n.value("kind", "")) && r.size() == 4 && r[2] > r[0] && r[3] > r[1])
            controls.push_back({n.value("label", ""), r[0], r[1], r[2], r[3], path});
        for (const auto& c : n.value("children", nlohmann::json::array())) walk(c, path);
    };
    for (const auto& n : tree.value("nodes", nlohmann::json::array())) walk(n, {});
    const auto within = [](const Control& a, const Control& b) {
        return std::find(a.path.begin(), a.path.end(), b.path.back()) != a.path.end();
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control &a = controls[i], &b = controls[j];
            if (within(a, b) || within(b, a)) continue;
            const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            if (w > 0.5f && h > 0.5f) out.push_back(a.label + " / " + b.label);
        }
    return out;
}

}  // namespace murrel_quindle::views::testing
