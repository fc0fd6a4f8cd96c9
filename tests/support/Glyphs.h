// Shape checks for drawn text: what the glyphs of a face show and what
// boxes, or another face, would not.
#pragma once

#include "Pixels.h"

#include <vector>

// The regions of pixels other than ink that ink encloses within rect: the
// counters of 'o', 'd' and 'e'. Regions touching the rect's border are open;
// pixels are neighbours across edges only, so a ring closed at its corners
// alone still encloses.
template <class Picture>
int EnclosedRegions(const Picture& picture, const Rect& rect, Rgb ink)
{
    const int w = rect.width, h = rect.height;
    const auto isInk = [&](int x, int y) { return picture.At(rect.x + x, rect.y + y) == ink; };
    std::vector<int> region(std::size_t(w * h), 0); // 0 unvisited, -1 open, n > 0 enclosed region n
    const auto fill = [&](int sx, int sy, int label) {
        bool open = false;
        std::vector<std::pair<int, int>> todo{{sx, sy}};
        std::vector<std::size_t> seen;
        region[std::size_t(sy * w + sx)] = label;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            seen.push_back(std::size_t(y * w + x));
            open = open || x == 0 || y == 0 || x == w - 1 || y == h - 1;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || isInk(nx, ny) || region[std::size_t(ny * w + nx)] != 0)
                    continue;
                region[std::size_t(ny * w + nx)] = label;
                todo.push_back({nx, ny});
            }
        }
        if (open)
            for (std::size_t i : seen)
                region[i] = -1;
        return !open;
    };
    int enclosed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!isInk(x, y) && region[std::size_t(y * w + x)] == 0)
                enclosed += fill(x, y, enclosed + 1);
    return enclosed;
}

// True when every pixel of column x from row top to bottom - 1 is colour.
template <class Picture>
bool ColumnIs(const Picture& picture, int x, int top, int bottom, Rgb colour)
{
    for (int y = top; y < bottom; ++y)
        if (picture.At(x, y) != colour)
            return false;
    return true;
}
