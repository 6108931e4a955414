/*
 * Turns the text of an icon into a list of operations and replays that list on a canvas. parse
 * splits the text at white space, looks each name up in specs and checks the count of its numbers,
 * so that run can index the arguments without testing them. Group parses a whole table up front
 * and maps ids to programs by position. Faults in the text therefore appear when a group is built,
 * not while an icon is being drawn.
 */
#include "icon/program.hpp"

#include "zelo-kit/icon/icon.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zelo_kit::icon::program {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

struct Spec {
    std::string_view name;
    OpKind kind;
    int count;  // -1: a radius then pairs
};
// parse finds an operation by name here and run switches on its kind, so a new operation needs an
// entry here, an enumerator and a case in run.
constexpr Spec specs[] = {
    {"pl", OpKind::pl, -1}, {"pg", OpKind::pg, -1},  {"fp", OpKind::fp, -1},    {"ln", OpKind::ln, 4},
    {"lw", OpKind::lw, 5},  {"ar", OpKind::ar, 6},   {"ea", OpKind::ea, 7},     {"cu", OpKind::cu, 9},
    {"el", OpKind::el, 5},  {"fr", OpKind::fr, 5},   {"ri", OpKind::ri, 5},     {"rs", OpKind::rs, 5},
    {"dt", OpKind::dt, 3},  {"ci", OpKind::ci, 3},   {"rays", OpKind::rays, 6}, {"star", OpKind::star, 7},
    {"gear", OpKind::gear, 0}, {"cloud", OpKind::cloud, 2},
};

// Numbers begin with a digit, a point or a minus sign, so the first character is enough to tell
// where the arguments of an operation end.
bool is_name(std::string_view token) { return !token.empty() && std::isalpha(static_cast<unsigned char>(token[0])); }

// Reads one number, turning a trailing d into radians: 270d gives 270 * pi / 180 = 4.712. Angles
// are not wrapped, so 375d stays above a full turn and an arc can run past 360 degrees.
float number(std::string_view token, std::string_view text) {
    bool degrees = token.ends_with('d');
    if (degrees) token.remove_suffix(1);
    std::string t(token);
    if (t.starts_with('.')) t.insert(0, "0");
    if (t.starts_with("-.")) t.insert(1, "0");
    float v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it cannot use, so the end is compared as well;
    // otherwise 12x would pass as 12.
    if (ec != std::errc{} || end != t.data() + t.size())
        throw std::invalid_argument("icon program: bad number \"" + std::string(token) + "\" in \"" + std::string(text) + "\"");
    return degrees ? v * pi / 180 : v;
}

// Groups a flat list into points. A value left over at the end would be dropped, but parse lets
// only whole pairs through.
std::vector<GridPoint> pairs(std::span<const float> v) {
    std::vector<GridPoint> out;
    out.reserve(v.size() / 2);
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) out.push_back({v[i], v[i + 1]});
    return out;
}

// Draws 8 teeth of 4 corners each, 45 degrees apart, and a hub circle. Each tooth goes from radius
// 5.45 out to 7.35 and back, narrower at the tip (0.145 radians either side) than at the root
// (0.215). The first corner is at about 15.32 8.84.
void gear(const IconCanvas& c) {
    std::vector<GridPoint> pts;
    pts.reserve(32);
    for (int k = 0; k < 8; ++k) {
        const float a = k * pi / 4;
        for (auto [da, r] : {std::pair{-0.215f, 5.45f}, {-0.145f, 7.35f}, {0.145f, 7.35f}, {0.215f, 5.45f}})
            pts.push_back({10 + r * std::cos(a + da), 10 + r * std::sin(a + da)});
    }
    c.stroke_polygon(pts, 0.42f);
    c.stroke_circle(10, 10, 2.4f);
}

}  // namespace

// Empty text gives an empty program, which draws nothing but still counts as an icon in its group.
Program parse(std::string_view text) {
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    Program out;
    // Each pass starts on a name and takes the numbers up to the next one: in "ln 10 6 10 10.8 dt
    // 10 13.8 .95", ln gets four and dt three. A stray number at the start is reported as an
    // unknown operation.
    for (std::size_t i = 0; i < tokens.size();) {
        const Spec* spec = nullptr;
        for (const Spec& s : specs)
            if (s.name == tokens[i]) spec = &s;
        if (!spec) throw std::invalid_argument("icon program: unknown operation \"" + std::string(tokens[i]) + "\"");
        Op op{spec->kind, {}};
        ++i;
        while (i < tokens.size() && !is_name(tokens[i])) op.args.push_back(number(tokens[i++], text));
        const int n = static_cast<int>(op.args.size());
        // The smallest list is a radius and two points, 5 numbers. Further points add two each, so
        // a valid count stays odd.
        const bool ok = spec->count >= 0 ? n == spec->count : n >= 5 && n % 2 == 1;
        if (!ok) throw std::invalid_argument("icon program: wrong count of numbers for \"" + std::string(spec->name) + "\" in \"" +
                                             std::string(text) + "\"");
        out.push_back(std::move(op));
    }
    return out;
}

// Relies on the counts checked by parse; an Op built by hand with too few arguments would be read
// past its end.
void run(const Program& program, const IconCanvas& c) {
    for (const Op& op : program) {
        const auto& a = op.args;
        switch (op.kind) {
            case OpKind::pl: c.stroke_polyline(pairs(std::span(a).subspan(1)), a[0]); break;
            case OpKind::pg: c.stroke_polygon(pairs(std::span(a).subspan(1)), a[0]); break;
            case OpKind::fp: c.fill_polygon(pairs(std::span(a).subspan(1)), a[0]); break;
            case OpKind::ln: c.capsule_line(a[0], a[1], a[2], a[3]); break;
            case OpKind::lw: c.capsule_line(a[1], a[2], a[3], a[4], a[0]); break;
            case OpKind::ar: c.stroke_arc(a[0], a[1], a[2], a[3], a[4], static_cast<int>(a[5])); break;
            case OpKind::ea: c.stroke_ellipse_arc(a[0], a[1], a[2], a[3], a[4], a[5], static_cast<int>(a[6])); break;
            case OpKind::cu: c.stroke_cubic(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], static_cast<int>(a[8])); break;
            case OpKind::el: c.stroke_ellipse(a[0], a[1], a[2], a[3], static_cast<int>(a[4])); break;
            case OpKind::fr: c.fill_round_rect(a[0], a[1], a[2], a[3], a[4]); break;
            case OpKind::ri: c.stroke_round_rect_inside(a[0], a[1], a[2], a[3], a[4]); break;
            case OpKind::rs: c.stroke_round_rect(a[0], a[1], a[2], a[3], a[4]); break;
            case OpKind::dt: c.fill_dot(a[0], a[1], a[2]); break;
            case OpKind::ci: c.stroke_circle(a[0], a[1], a[2]); break;
            case OpKind::rays:
                for (int k = 0; k < static_cast<int>(a[4]); ++k) {
                    // Spreads the rays evenly from the phase angle: with a count of 8 and phase 0,
                    // ray 2 points at 90 degrees.
                    const float g = a[5] + k * 2 * pi / a[4];
                    c.capsule_line(a[0] + a[2] * std::cos(g), a[1] + a[2] * std::sin(g), a[0] + a[3] * std::cos(g),
                                   a[1] + a[3] * std::sin(g));
                }
                break;
            case OpKind::star: {
                const int n = static_cast<int>(a[4]);
                std::vector<GridPoint> pts;
                pts.reserve(2 * n);
                for (int k = 0; k < 2 * n; ++k) {
                    // Even corners lie on the outer radius and odd ones on the inner. For "star 10
                    // 10.6 7.4 3 5 -90d .6" corner 0 is at 10 3.2 and corner 1 is 36 degrees
                    // further on, at radius 3.
                    const float g = a[5] + k * pi / n, r = k % 2 == 0 ? a[2] : a[3];
                    pts.push_back({a[0] + r * std::cos(g), a[1] + r * std::sin(g)});
                }
                c.stroke_polygon(pts, a[6]);
                break;
            }
            case OpKind::gear: gear(c); break;
            case OpKind::cloud: cloud_outline(a[0], a[1] != 0, c); break;
        }
    }
}

// The parsed programs hold only kinds and numbers, so the source text need not outlive this call.
Group::Group(int first, std::span<const std::string_view> sources) : first_(first) {
    programs_.reserve(sources.size());
    for (std::string_view s : sources) programs_.push_back(parse(s));
}

// Accepts ids from first_ up to first_ + count() - 1: with 177 and 18 programs, 194 is painted and
// 195 refused. The test comes before the subtraction, so the index cannot be negative.
bool Group::paint(int id, const IconCanvas& canvas) const {
    if (id < first_ || id >= first_ + count()) return false;
    run(programs_[static_cast<std::size_t>(id - first_)], canvas);
    return true;
}

}  // namespace zelo_kit::icon::program
