#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "zelo-kit/icon/canvas.hpp"

// An icon as data: a drawing program over the canvas primitives, written as text,
// e.g. "ci 10 10 7.2 ln 10 6 10 10.8 dt 10 13.8 .95". Each operation is a name followed by
// its numbers (grid units; a number ending in "d" is an angle in degrees):
//   pl r x y ...   stroke_polyline          pg r x y ...   stroke_polygon
//   fp r x y ...   fill_polygon             ln x1 y1 x2 y2 capsule_line, width 1.42
//   lw w x1 y1 x2 y2  capsule_line          ar cx cy r a0 a1 n   stroke_arc
//   ea cx cy rx ry a0 a1 n  elliptic arc    cu x0 y0 ... x3 y3 n stroke_cubic
//   el cx cy rx ry n  stroke_ellipse        fr / ri / rs x1 y1 x2 y2 r  rectangles
//   dt cx cy r     fill_dot                 ci cx cy r     stroke_circle
// and the computed shapes:
//   rays cx cy r0 r1 count phase            capsules from radius r0 to r1
//   star cx cy ro ri points rotation r      a star outline of 2 x points corners
//   gear                                    the eight-tooth settings gear
//   cloud dy open                           cloud_outline
namespace zelo_kit::icon::program {

enum class OpKind : unsigned char { pl, pg, fp, ln, lw, ar, ea, cu, el, fr, ri, rs, dt, ci, rays, star, gear, cloud };

struct Op {
    OpKind kind;
    std::vector<float> args;
};

using Program = std::vector<Op>;

// Parses a program; an unknown name or a wrong count of numbers is a fault in the table
// and throws std::invalid_argument naming it.
Program parse(std::string_view text);
void run(const Program& program, const IconCanvas& canvas);

// A group of consecutive icons: the first id and the programs in id order, parsed once.
class Group {
public:
    Group(int first, std::span<const std::string_view> sources);
    bool paint(int id, const IconCanvas& canvas) const;
    int first() const { return first_; }
    int count() const { return static_cast<int>(programs_.size()); }

private:
    int first_;
    std::vector<Program> programs_;
};

}  // namespace zelo_kit::icon::program
