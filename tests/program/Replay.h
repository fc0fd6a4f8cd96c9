// A redraw's trace, kept and drawn again on another bitmap: the picture that
// drawing those operations whole, on a fresh bitmap, gives.
#pragma once

#include "forms/Graphics.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Keeps the operations of the last redraw (from the last box over the whole
// bitmap on), with the colours in force when it began.
class RedrawTrace : public TCanvasObserver {
public:
    void Operation(std::string_view line) override
    {
        const std::string text(line);
        if (text.starts_with("Pen.Color"))
            pen_ = text;
        else if (text.starts_with("Brush.Color"))
            brush_ = text;
        else if (text.starts_with("Font.Color"))
            font_ = text;
        if (text.starts_with("Rectangle(0, 0, "))
            lines = {pen_, brush_, font_};
        lines.push_back(text);
    }

    std::vector<std::string> lines;

private:
    std::string pen_ = "Pen.Color = clBlack", brush_ = "Brush.Color = clWhite", font_ = "Font.Color = clBlack";
};

inline TColor ColorOf(const std::string& name)
{
    if (name == "clBlack")
        return clBlack;
    if (name == "clGray")
        return clGray;
    if (name == "clWhite")
        return clWhite;
    unsigned value = 0;
    std::sscanf(name.c_str(), "$%8X", &value);
    return TColor(value);
}

// Draws the traced operations on bitmap's canvas.
inline void Replay(const std::vector<std::string>& lines, TBitmap& bitmap)
{
    TCanvas& canvas = *bitmap.Canvas;
    for (const std::string& line : lines) {
        int a = 0, b = 0, c = 0, d = 0;
        char text[64] = {};
        if (line.starts_with("Pen.Color = "))
            canvas.Pen.Color = ColorOf(line.substr(12));
        else if (line.starts_with("Brush.Color = "))
            canvas.Brush.Color = ColorOf(line.substr(14));
        else if (line.starts_with("Font.Color = "))
            canvas.Font.Color = ColorOf(line.substr(13));
        else if (std::sscanf(line.c_str(), "Rectangle(%d, %d, %d, %d)", &a, &b, &c, &d) == 4)
            canvas.Rectangle(a, b, c, d);
        else if (std::sscanf(line.c_str(), "Ellipse(%d, %d, %d, %d)", &a, &b, &c, &d) == 4)
            canvas.Ellipse(a, b, c, d);
        else if (std::sscanf(line.c_str(), "MoveTo(%d, %d)", &a, &b) == 2)
            canvas.MoveTo(a, b);
        else if (std::sscanf(line.c_str(), "LineTo(%d, %d)", &a, &b) == 2)
            canvas.LineTo(a, b);
        else if (std::sscanf(line.c_str(), "TextOut(%d, %d, \"%63[^\"]\")", &a, &b, text) == 3)
            canvas.TextOut(a, b, text);
    }
}
