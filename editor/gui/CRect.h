// Geometry of the GUI layer: points and rectangles in logical pixels (doubles). Any thread.
//
// A rectangle holds its left, top, right and bottom edges; a point is inside when
// left <= x < right and top <= y < bottom, so rectangles that share an edge do not overlap.
#pragma once

#include <algorithm>
#include <cmath>

namespace gui {

struct CPoint {
    double x = 0;
    double y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(double px, double py) : x(px), y(py) {}
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    // Origin and size.
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}
    static constexpr CRect make(double x, double y, double width, double height) {
        return {x, y, x + width, y + height};
    }

    constexpr double getWidth() const { return right - left; }
    constexpr double getHeight() const { return bottom - top; }
    constexpr CPoint getTopLeft() const { return {left, top}; }
    constexpr CPoint getSize() const { return {right - left, bottom - top}; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool operator==(const CRect&) const = default;

    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    constexpr bool contains(const CRect& o) const {
        return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
    }

    constexpr CRect& offset(double dx, double dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr CRect& offset(const CPoint& d) { return offset(d.x, d.y); }
    constexpr CRect& moveTo(const CPoint& p) { return offset(p.x - left, p.y - top); }
    constexpr CRect& setWidth(double w) {
        right = left + w;
        return *this;
    }
    constexpr CRect& setHeight(double h) {
        bottom = top + h;
        return *this;
    }
    constexpr CRect& inset(double dx, double dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Intersection; an empty result keeps left <= right and top <= bottom.
    constexpr CRect& bound(const CRect& o) {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::max(left, std::min(right, o.right));
        bottom = std::max(top, std::min(bottom, o.bottom));
        return *this;
    }
    // Smallest rectangle holding both; an empty side does not count.
    constexpr CRect& unite(const CRect& o) {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return *this = o;
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }
    // Grows to whole multiples of 1 / scale, so that the rectangle covers whole device pixels.
    CRect& roundOut(int scale = 1) {
        left = std::floor(left * scale) / scale;
        top = std::floor(top * scale) / scale;
        right = std::ceil(right * scale) / scale;
        bottom = std::ceil(bottom * scale) / scale;
        return *this;
    }
};

}  // namespace gui
