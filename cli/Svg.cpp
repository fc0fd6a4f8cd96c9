#include "Svg.h"

#include <charconv>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace equitide::cli {

namespace {

// The pieces one after another.
std::string Join(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (const std::string_view piece : pieces)
        out += piece;
    return out;
}

// A coordinate: a whole number or a half, written as short as it reads back.
std::string Number(double value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc() ? end : text);
}

// "clBlack", "clGray", "clWhite" or "$00BBGGRR", as the canvas names a
// colour, as "#rrggbb".
std::string Colour(std::string_view name)
{
    std::uint32_t bgr = 0;
    if (name == "clBlack")
        bgr = 0x000000;
    else if (name == "clGray")
        bgr = 0x808080;
    else if (name == "clWhite")
        bgr = 0xFFFFFF;
    else if (name.size() == 9 && name[0] == '$') {
        const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), bgr, 16);
        if (ec != std::errc() || end != name.data() + name.size())
            throw std::invalid_argument("not a colour: " + std::string(name));
    } else
        throw std::invalid_argument("not a colour: " + std::string(name));
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(bgr & 0xFF), unsigned(bgr >> 8 & 0xFF),
                  unsigned(bgr >> 16 & 0xFF));
    return text;
}

// The text with what XML gives a meaning escaped.
std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The whole numbers of "Name(a, b, ...)".
std::vector<long long> Arguments(std::string_view line, std::size_t count)
{
    std::vector<long long> values;
    std::size_t at = line.find('(') + 1;
    while (values.size() < count) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        long long value = 0;
        const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), value);
        if (ec != std::errc())
            throw std::invalid_argument("not a canvas operation: " + std::string(line));
        values.push_back(value);
        at = std::size_t(end - line.data()) + 1; // past the comma or the parenthesis
    }
    return values;
}

class Document {
public:
    Document(int width, int height, const TextCells& cells) : cells_(cells)
    {
        const std::string w = std::to_string(width), h = std::to_string(height);
        out_ = Join({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "version=\"1.1\" width=\"",
                     w, "\" height=\"", h, "\" viewBox=\"0 0 ", w, " ", h, "\">\n"});
    }

    void Title(const std::string& title) { out_ += Join({"<title>", Escaped(title), "</title>\n"}); }

    void Operation(std::string_view line)
    {
        const std::size_t equals = line.find(" = ");
        if (equals != std::string_view::npos) {
            const std::string_view what = line.substr(0, equals), value = line.substr(equals + 3);
            if (what == "Brush.Color")
                brush_ = Colour(value);
            else if (what == "Font.Color")
                font_ = Colour(value);
            else if (what == "Pen.Color" || what == "Pen.Width") {
                EndPath();
                if (what == "Pen.Color")
                    pen_ = Colour(value);
                else
                    penWidth_ = int(Arguments(Join({"(", value, ")"}), 1)[0]);
            } else
                throw std::invalid_argument("not a canvas operation: " + std::string(line));
        } else if (line.starts_with("Rectangle(") || line.starts_with("Ellipse(")) {
            const std::vector<long long> a = Arguments(line, 4);
            EndPath();
            Box(a[0], a[1], a[2], a[3], line.starts_with("Ellipse("));
        } else if (line.starts_with("MoveTo(")) {
            const std::vector<long long> a = Arguments(line, 2);
            EndPath();
            x_ = a[0];
            y_ = a[1];
        } else if (line.starts_with("LineTo(")) {
            const std::vector<long long> a = Arguments(line, 2);
            LineTo(a[0], a[1]);
        } else if (line.starts_with("TextOut(") && line.ends_with("\")")) {
            const std::vector<long long> a = Arguments(line, 2);
            const std::size_t quote = line.find('"');
            EndPath();
            Text(a[0], a[1], std::string(line.substr(quote + 1, line.size() - quote - 3)));
        } else
            throw std::invalid_argument("not a canvas operation: " + std::string(line));
    }

    std::string Finish()
    {
        EndPath();
        return out_ + "</svg>\n";
    }

private:
    // The canvas's box of columns x1 to x2 - 1 and rows y1 to y2 - 1: the
    // pen's outline inside it, as deep as the pen is wide, around the fill.
    void Box(long long x1, long long y1, long long x2, long long y2, bool ellipse)
    {
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        if (x1 == x2 || y1 == y2)
            return;
        const long long inset = penWidth_ - 1;
        const bool ring = x2 - x1 > 2 * inset && y2 - y1 > 2 * inset;
        // The outline's middle lies half the pen's width inside the bounds;
        // where no fill is left inside it, the shape is the pen's colour.
        const double half = ring ? penWidth_ / 2.0 : 0;
        const std::string paint =
            ring ? Join({"fill=\"", brush_, "\" stroke=\"", pen_, "\" stroke-width=\"", std::to_string(penWidth_), "\""})
                 : Join({"fill=\"", pen_, "\""});
        const double w = double(x2 - x1) - 2 * half, h = double(y2 - y1) - 2 * half;
        if (ellipse)
            out_ += Join({"<ellipse cx=\"", Number(double(x1 + x2) / 2), "\" cy=\"", Number(double(y1 + y2) / 2),
                          "\" rx=\"", Number(w / 2), "\" ry=\"", Number(h / 2), "\" ", paint, "/>\n"});
        else
            out_ += Join({"<rect x=\"", Number(double(x1) + half), "\" y=\"", Number(double(y1) + half), "\" width=\"",
                          Number(w), "\" height=\"", Number(h), "\" ", paint, "/>\n"});
    }

    // Lines in a row with the same pen make one path through the centres of
    // their end pixels.
    void LineTo(long long x, long long y)
    {
        if (x == x_ && y == y_)
            return;
        if (path_.empty()) {
            path_ = Join({"M", Number(double(x_) + 0.5), " ", Number(double(y_) + 0.5)});
            startX_ = x_;
            startY_ = y_;
        }
        path_ += Join({"L", Number(double(x) + 0.5), " ", Number(double(y) + 0.5)});
        x_ = x;
        y_ = y;
    }

    void EndPath()
    {
        if (path_.empty())
            return;
        // A path that comes back to its start is closed: no ends meet there.
        if (x_ == startX_ && y_ == startY_)
            path_ += "Z";
        // A wide pen's lines have round ends (as the canvas paints them); a
        // thin one's end at the centres of their end pixels.
        out_ += Join({"<path d=\"", path_, "\" fill=\"none\" stroke=\"", pen_, "\" stroke-width=\"",
                      std::to_string(penWidth_), "\" stroke-linejoin=\"round\" stroke-linecap=\"",
                      penWidth_ > 1 ? "round" : "butt", "\"/>\n"});
        path_.clear();
    }

    // The cells in the brush's colour, the text in the font's colour on
    // their baseline.
    void Text(long long x, long long y, const std::string& text)
    {
        out_ += Join({"<rect x=\"", std::to_string(x), "\" y=\"", std::to_string(y), "\" width=\"",
                      std::to_string(cells_.width(text)), "\" height=\"", std::to_string(cells_.height), "\" fill=\"",
                      brush_, "\"/>\n"});
        out_ += Join({"<text x=\"", std::to_string(x), "\" y=\"", std::to_string(y + cells_.baseline),
                      "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\" fill=\"", font_,
                      "\" xml:space=\"preserve\">", Escaped(text), "</text>\n"});
        x_ = x + cells_.width(text);
        y_ = y;
    }

    const TextCells& cells_;
    std::string out_;
    // The canvas's state as the operations set it; its defaults at first.
    std::string brush_ = "#ffffff", pen_ = "#000000", font_ = "#000000";
    int penWidth_ = 1;
    long long x_ = 0, y_ = 0, startX_ = 0, startY_ = 0;
    std::string path_;
};

} // namespace

std::string SvgFromOperations(const std::vector<std::string>& operations, int width, int height,
                              const TextCells& cells, const std::string& title)
{
    Document document(width, height, cells);
    document.Title(title);
    for (const std::string& line : operations)
        document.Operation(line);
    return document.Finish();
}

} // namespace equitide::cli
