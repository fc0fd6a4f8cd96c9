#include "cli/Cli.h"

#include "Output.h"
#include "Svg.h"

#include "forms/Graphics.h"
#include "forms/Png.h"
#include "scene/Scene.h"
#include "tide/RK4.h"
#include "window/FrmMain.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace equitide::cli {

namespace {

constexpr int MaxSide = 16384;
// Where the descriptions of the options begin in a help text.
constexpr std::size_t NameColumn = 20;
const std::string Program = "equitide-cli";

// A mistake on the command line; its text names the argument and what was
// expected.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument as quoted in a message: at most 40 characters, and only
// printable ones.
std::string Quoted(std::string_view text) { return "'" + Printable(text, 40) + "'"; }

// A finite number written in full, with at most one sign: no trailing
// characters, no inf or nan, no hexadecimal.
double ParseReal(const std::string& option, std::string_view text)
{
    std::string_view digits = text;
    bool signOnce = true;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        signOnce = !digits.starts_with('+') && !digits.starts_with('-');
    }
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too small for a double is still a number: it rounds towards
    // zero, as the C library rounds it. One too large is refused.
    if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
        const double rounded = std::strtod(std::string(digits).c_str(), nullptr);
        if (std::fabs(rounded) < 1) {
            value = rounded;
            ec = std::errc();
        }
    }
    if (digits.empty() || !signOnce || ec != std::errc() || end != digits.data() + digits.size()
        || !std::isfinite(value))
        throw UsageError(option + ": expected a finite number, got " + Quoted(text));
    return value;
}

// A whole number of decimal digits within [low, high].
int ParseCount(const std::string& option, std::string_view text, int low, int high, const std::string& what)
{
    long long value = -1;
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!digitsOnly || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(option + ": expected " + what + ", got " + Quoted(text));
    return int(value);
}

struct Size {
    int width = 0;
    int height = 0;
};

Size ParseSize(const std::string& text)
{
    const std::string what = "WxH with W and H whole numbers from 0 to " + std::to_string(MaxSide);
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        throw UsageError("--size: expected " + what + ", got " + Quoted(text));
    const std::string_view all = text;
    // A bad half is reported with the whole size it came in.
    try {
        return {ParseCount("--size", all.substr(0, x), 0, MaxSide, what),
                ParseCount("--size", all.substr(x + 1), 0, MaxSide, what)};
    } catch (const UsageError&) {
        throw UsageError("--size: expected " + what + ", got " + Quoted(text));
    }
}

// The options of one subcommand that take a value, so that after parsing
// each can be checked for being given at most once and, where needed, at all.
class Options {
public:
    explicit Options(CLI::App& command) : command_(command) {}

    // The option keeps the last value given; Check refuses a repeat.
    std::optional<std::string>& Add(const std::string& name, const std::string& value, const std::string& help)
    {
        values_.push_back(std::make_unique<std::optional<std::string>>());
        CLI::Option* option = command_.add_option(name, *values_.back(), help);
        option->type_name(value)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        options_.push_back(option);
        return *values_.back();
    }

    void Check() const
    {
        for (const CLI::Option* option : options_)
            if (option->count() > 1)
                throw UsageError(option->get_name() + " given more than once; see '" + Program + " "
                                 + command_.get_name() + " --help'");
    }

    const std::string& Required(const std::optional<std::string>& value, const std::string& name) const
    {
        if (!value)
            throw UsageError("missing option " + name + "; see '" + Program + " " + command_.get_name() + " --help'");
        return *value;
    }

    const std::string& Name() const { return command_.get_name(); }

private:
    CLI::App& command_;
    std::vector<std::unique_ptr<std::optional<std::string>>> values_;
    std::vector<CLI::Option*> options_;
};

// --sun-angle RAD or --sun-degrees DEG, not both; the start-up angle by
// default. The angle in radians must be finite: a huge number of degrees can
// overflow on the way.
class AngleOptions {
public:
    explicit AngleOptions(Options& options)
        : options_(options),
          radians_(options.Add("--sun-angle", "RAD",
                               "Sun angle in radians, counter-clockwise from the Moon (default: pi/2, the Sun straight "
                               "up)")),
          degrees_(options.Add("--sun-degrees", "DEG",
                               "Sun angle in degrees, counter-clockwise from the Moon; not with --sun-angle"))
    {
    }

    double Angle() const
    {
        if (radians_ && degrees_)
            throw UsageError("give --sun-angle or --sun-degrees, not both; see '" + Program + " " + options_.Name()
                             + " --help'");
        if (radians_)
            return ParseReal("--sun-angle", *radians_);
        if (degrees_) {
            const double radians = ParseReal("--sun-degrees", *degrees_) * std::numbers::pi / 180;
            if (!std::isfinite(radians))
                throw UsageError("--sun-degrees: " + Quoted(*degrees_) + " is too large to give an angle in radians");
            return radians;
        }
        return StartSunAngle;
    }

private:
    Options& options_;
    std::optional<std::string>& radians_;
    std::optional<std::string>& degrees_;
};

// --solar-mass KG: the Sun's mass that the model computes with; without it
// the model's own, 2.98e30 kg, untouched. Up to MaxSolarMass, some 500 times
// the measured Sun, its tidal pull stays far below the Earth's gravity and
// the ranges and pixels well inside their integers.
constexpr double MaxSolarMass = 1e33;

class ModelOptions {
public:
    explicit ModelOptions(Options& options)
        : mass_(options.Add("--solar-mass", "KG",
                            "The Sun's mass in kg, from 0 to 1e33 (default: the model's 2.98e30; the measured "
                            "one is 1.99e30)"))
    {
    }

    // Sets the model's Sun for what the subcommand computes.
    void Apply() const
    {
        if (!mass_)
            return;
        const std::string what = "--solar-mass: expected a mass in kg from 0 to 1e33, got " + Quoted(*mass_);
        double mass = 0;
        try {
            mass = ParseReal("--solar-mass", *mass_);
        } catch (const UsageError&) {
            throw UsageError(what);
        }
        if (!(mass >= 0 && mass <= MaxSolarMass))
            throw UsageError(what);
        // 2.98e30 gives GMSun itself: the product is exact.
        SunGM = GravitationalConstant * mass;
    }

private:
    std::optional<std::string>& mass_;
};

// --style screen or print: the program's colours, or dark lines on white
// with a pen thick enough for a projector.
class StyleOptions {
public:
    explicit StyleOptions(Options& options)
        : style_(options.Add("--style", "STYLE",
                             "screen: the program's colours (default); print: dark lines on white, thick enough for "
                             "paper and projectors"))
    {
    }

    TSceneStyle For(Size size) const
    {
        if (!style_ || *style_ == "screen")
            return ScreenStyle;
        if (*style_ == "print")
            return PrintStyle(size.width, size.height);
        throw UsageError("--style: expected screen or print, got " + Quoted(*style_));
    }

private:
    std::optional<std::string>& style_;
};

// How the CSV tables are written: by default a comma between the fields and
// a decimal point; for spreadsheets set to German (--decimal-comma) a
// semicolon between the fields and a decimal comma, with the same digits.
struct CsvStyle {
    bool decimalComma = false;
    char Separator() const { return decimalComma ? ';' : ','; }
};

// A real with 17 significant digits, so that it reads back bit-exact; the
// same in every locale.
std::string Real(double value, CsvStyle style = {})
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    std::string out(text, ec == std::errc() ? end : text);
    if (style.decimalComma)
        std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// The fields of one line, separated as the style asks.
std::string CsvLine(std::initializer_list<std::string> fields, CsvStyle style)
{
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : std::string(1, style.Separator())) + field;
    return line + "\n";
}

std::string Range(double angle)
{
    SunAngle = angle;
    TProfile profile;
    return TideCaption(EvaluateTide(profile).TideRange) + "\n";
}

std::string Profile(double angle, CsvStyle style)
{
    SunAngle = angle;
    TProfile profile;
    const TTideResult tide = EvaluateTide(profile);
    std::string out = CsvLine({"k", "phi", "radius", "scaled_radius", "height_mm"}, style);
    for (int k = 0; k <= ProfileSteps; ++k) {
        const double scaled = ScaledRadius(profile, tide, k);
        out += CsvLine({std::to_string(k), Real(ProfileAngle(k), style), Real(profile[std::size_t(k)], style),
                        Real(scaled, style), Real((scaled - EarthRadius) * 1000, style)},
                       style);
    }
    return out;
}

// The Sun angles a sweep goes through: steps equal intervals from one end to
// the other, in radians or in degrees.
struct SweepRange {
    int steps = 360;
    bool degrees = false;
    double from = -std::numbers::pi;
    double to = std::numbers::pi;
};

// The ends as given (in the sweep's unit), each a finite number whose angle in
// radians is finite; two different ones.
SweepRange ParseSweepRange(int steps, bool degrees, const std::optional<std::string>& from,
                           const std::optional<std::string>& to)
{
    SweepRange range{steps, degrees, degrees ? -180.0 : -std::numbers::pi, degrees ? 180.0 : std::numbers::pi};
    const auto end = [&](const std::string& option, const std::optional<std::string>& text, double& value) {
        if (!text)
            return;
        value = ParseReal(option, *text);
        if (degrees && !std::isfinite(value * std::numbers::pi / 180))
            throw UsageError(option + ": " + Quoted(*text) + " is too large to give an angle in radians");
    };
    end("--from", from, range.from);
    end("--to", to, range.to);
    // The ends as the user gave them, or as the defaults are written.
    const std::string first = from ? Quoted(*from) : degrees ? "-180" : "-pi";
    const std::string last = to ? Quoted(*to) : degrees ? "180" : "pi";
    if (range.from == range.to)
        throw UsageError("--from and --to: expected two different angles, got " + first + " and " + last);
    if (!std::isfinite(range.to - range.from))
        throw UsageError("--from and --to: the range from " + first + " to " + last + " is too wide to sweep");
    return range;
}

// Without --degrees, --from or --to, the angles -pi + i * (2 pi / steps),
// as ever: pi - -pi is 2 pi exactly.
std::string Sweep(const SweepRange& range, CsvStyle style)
{
    const double step = (range.to - range.from) / range.steps;
    std::string out = CsvLine({range.degrees ? "sun_degrees" : "sun_angle", "tide_range_mm"}, style);
    TProfile profile;
    for (int i = 0; i <= range.steps; ++i) {
        const double angle = range.from + i * step;
        // The same radians as --sun-degrees gives for that angle.
        SunAngle = range.degrees ? angle * std::numbers::pi / 180 : angle;
        out += CsvLine({Real(angle, style), std::to_string(EvaluateTide(profile).TideRange)}, style);
    }
    return out;
}

// Collects the canvas's operations, one line each.
class TraceText : public TCanvasObserver {
public:
    void Operation(std::string_view line) override
    {
        text += line;
        text += '\n';
    }
    std::string text;
};

// The main window, hidden, for the time of one drawing.
class Headless {
public:
    Headless() { StartHeadless(); }
    ~Headless() { Application->Finalize(); }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;
};

std::string Trace(Size size, double angle, const TSceneStyle& style)
{
    Headless window;
    SunAngle = angle;
    // Only the operations are printed: the picture keeps its size and no
    // pixels, so that the largest trace costs no more memory than the smallest.
    FrmMain->ImgDisplay->Picture->Bitmap->SetHoldsPixels(false);
    TraceText trace;
    const std::string caption = DrawSceneAt(size.width, size.height, &trace, style);
    return trace.text + "Caption = \"" + caption + "\"\n";
}

// Keeps the canvas's operations, one line each, for the vector picture.
class TraceLines : public TCanvasObserver {
public:
    void Operation(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

enum class Format { Png, Svg };

// --format png or svg; without it, SVG for a name ending in .svg.
Format ParseFormat(const std::optional<std::string>& format, const std::string& name)
{
    if (!format) {
        std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return ending == ".svg" ? Format::Svg : Format::Png;
    }
    if (*format == "png")
        return Format::Png;
    if (*format == "svg")
        return Format::Svg;
    throw UsageError("--format: expected png or svg, got " + Quoted(*format));
}

// Draws and writes the picture; returns the caption line. The place is
// looked at before the drawing, so that one that cannot be written is
// reported before the work; the file itself is made only once the picture
// is encoded.
std::string Render(Size size, double angle, const std::string& name, Format format, const TSceneStyle& style,
                   bool& onStandardOutput)
{
    if (size.width == 0 || size.height == 0)
        throw UsageError(std::string("--size: ") + (format == Format::Svg ? "an SVG" : "a PNG")
                         + " needs a width and a height of at least 1, got " + std::to_string(size.width) + "x"
                         + std::to_string(size.height));
    OutputFile file(name);
    onStandardOutput = file.IsStandardOutput();
    std::string picture, caption;
    {
        Headless window;
        SunAngle = angle;
        if (format == Format::Svg) {
            // The drawing's operations as vectors; no pixels are painted.
            FrmMain->ImgDisplay->Picture->Bitmap->SetHoldsPixels(false);
            TraceLines operations;
            caption = DrawSceneAt(size.width, size.height, &operations, style);
            TCanvas& canvas = *FrmMain->ImgDisplay->Canvas;
            const TextCells cells{[&](const std::string& text) { return canvas.TextWidth(text); },
                                  canvas.TextHeight(""), canvas.TextBaseline()};
            picture = SvgFromOperations(operations.lines, size.width, size.height, cells, caption);
            caption += "\n";
        } else {
            caption = DrawSceneAt(size.width, size.height, nullptr, style) + "\n";
            try {
                picture = EncodePng(*FrmMain->ImgDisplay->Picture->Bitmap);
            } catch (const EEncodeError& e) {
                throw WriteError(std::string("cannot encode the picture as PNG: ") + e.what());
            }
        }
    }
    file.Write(picture);
    file.Commit();
    return caption;
}

// A help text as the usual tools give it: the usage line first, every line
// within 80 columns (a description column's text wrapped beneath itself),
// and where to report a fault last.
std::string FitHelp(const std::string& text)
{
    constexpr std::size_t Width = 80;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const auto usage = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Usage:"); });
    if (usage != lines.end() && usage != lines.begin()) {
        std::string line = *usage;
        lines.erase(usage);
        lines.insert(lines.begin(), {line, ""});
    }
    std::string out;
    for (const std::string& line : lines) {
        if (line.size() <= Width) {
            out += line + "\n";
            continue;
        }
        // The text starts after the indent, or after a name and a gap of two
        // spaces or more, and goes on below itself. An option's description
        // starts in the names' column, even after a name that leaves a gap of
        // one space only.
        std::size_t column = line.find_first_not_of(' ');
        if (line.starts_with("  -") && line[NameColumn - 1] == ' ' && line[NameColumn] != ' ')
            column = NameColumn;
        else if (const std::size_t gap = line.find("  ", column); gap != std::string::npos && gap < 40)
            column = line.find_first_not_of(' ', gap);
        std::string current = line.substr(0, column);
        std::istringstream words(line.substr(column));
        for (std::string word; words >> word;) {
            if (current.size() > column && current.size() + 1 + word.size() > Width) {
                out += current + "\n";
                current = std::string(column, ' ');
            }
            if (current.size() > column)
                current += ' ';
            current += word;
        }
        out += current + "\n";
    }
    while (out.ends_with("\n\n"))
        out.pop_back();
    return out + "\nReport a fault: see \"Reporting a fault\" in equitide's README.\n";
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// One line on standard error in the tool's style: lower case, whoever wrote
// the message.
int Fail(int status, std::string message)
{
    message = OneLine(std::move(message));
    // "Not enough memory" becomes "not enough memory"; "PNG ..." stays.
    const auto upper = [&](std::size_t i) { return i < message.size() && message[i] >= 'A' && message[i] <= 'Z'; };
    if (upper(0) && !upper(1))
        message[0] = char(message[0] - 'A' + 'a');
    WriteStandardError(Program + ": " + message + "\n");
    return status;
}

// The subcommand named on the command line, if any.
CLI::App* Chosen(CLI::App& app)
{
    for (CLI::App* command : app.get_subcommands({}))
        if (command->parsed())
            return command;
    return nullptr;
}

std::string SeeHelp(CLI::App& app)
{
    const CLI::App* command = Chosen(app);
    return "; see '" + Program + (command ? " " + command->get_name() : std::string()) + " --help'";
}

// The argument parser's own complaints in the tool's words. The name of the
// option that lacks a value is the part before the parser's ':'.
std::string ParseFailure(CLI::App& app, const CLI::ParseError& error)
{
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && text.starts_with("--")) {
        const std::string option = text.substr(0, text.find(':'));
        return "option " + option + " needs a value" + SeeHelp(app);
    }
    return text + SeeHelp(app);
}

// Everything the parser did not take: unknown options, a misspelt
// subcommand, stray words.
void CheckLeftOver(CLI::App& app, const std::string& commands)
{
    const std::vector<std::string> left = app.remaining(true);
    if (!left.empty()) {
        const std::string& first = left.front();
        const CLI::App* command = Chosen(app);
        if (first.starts_with('-') && first != "-")
            throw UsageError("unknown option " + Quoted(first) + SeeHelp(app));
        if (command == nullptr)
            throw UsageError("unknown subcommand " + Quoted(first) + ", expected " + commands + SeeHelp(app));
        throw UsageError("unexpected argument " + Quoted(first) + SeeHelp(app));
    }
    if (Chosen(app) == nullptr)
        throw UsageError("expected a subcommand: " + commands + SeeHelp(app));
}

} // namespace

} // namespace equitide::cli

int RunCli(int argc, char** argv)
{
    using namespace equitide;
    using namespace equitide::cli;

    GuardStandardDescriptors();
    KeepLibraryMessages();

    CLI::App app{"Tables, traces and pictures of the equilibrium tide of Moon and Sun.", Program};
    // The names' column as narrow as the longest name allows ("--sun-degrees
    // DEG"), for the descriptions' sake in 80 columns.
    app.get_formatter()->column_width(NameColumn);
    app.set_version_flag("--version", Program + " " EQUITIDE_VERSION "\nMIT licence, copyright The equitide developers; no warranty.");
    // Unknown arguments are collected and named afterwards, in our words.
    app.allow_extras();

    auto* range = app.add_subcommand("range", "Print the title-bar text for one Sun angle: the tidal range in "
                                              "millimetres, such as \"Tidenhub: 174 mm\"");
    Options rangeOptions(*range);
    AngleOptions rangeAngle(rangeOptions);
    ModelOptions rangeModel(rangeOptions);

    auto* profile = app.add_subcommand("profile", "Print the water surface at 65 points around the Earth as CSV");
    profile->footer("Columns:\n"
                    "  k              the point's index, 0 to 64\n"
                    "  phi            its angle, counter-clockwise from the Moon, in radians: k * 2 pi / 64\n"
                    "  radius         the water's distance from the Earth's centre as integrated, in metres\n"
                    "  scaled_radius  that distance scaled so that the mean is the Earth's radius,\n"
                    "                 6378000 m, as drawn, in metres\n"
                    "  height_mm      the water's height above mean sea level, in millimetres:\n"
                    "                 (scaled_radius - 6378000) * 1000\n");
    Options profileOptions(*profile);
    AngleOptions profileAngle(profileOptions);
    ModelOptions profileModel(profileOptions);

    auto* sweep = app.add_subcommand("sweep", "Print the tidal range over the Sun angle, from -pi to pi unless "
                                              "told otherwise, as CSV: "
                                              "sun_angle in radians (sun_degrees in degrees with --degrees), "
                                              "tide_range_mm in millimetres");
    Options sweepOptions(*sweep);
    const auto& steps = sweepOptions.Add("--steps", "N", "Number of intervals, 1 to 100000 (default 360)");
    bool sweepDegrees = false;
    sweep->add_flag("--degrees", sweepDegrees,
                    "Sun angles in degrees, from -180 to 180 unless --from and --to say otherwise");
    const auto& sweepFrom = sweepOptions.Add("--from", "ANGLE",
                                             "The first Sun angle, in radians, or in degrees with --degrees "
                                             "(default -pi, or -180)");
    const auto& sweepTo = sweepOptions.Add("--to", "ANGLE",
                                           "The last Sun angle, in radians, or in degrees with --degrees (default "
                                           "pi, or 180)");
    ModelOptions sweepModel(sweepOptions);
    // Spreadsheets set to German read a comma as the decimal sign.
    const std::string commaHelp = "Semicolons between the fields and decimal commas, as spreadsheets set to German "
                                  "read CSV; the same digits";
    CsvStyle profileStyle, sweepStyle;
    profile->add_flag("--decimal-comma", profileStyle.decimalComma, commaHelp);
    sweep->add_flag("--decimal-comma", sweepStyle.decimalComma, commaHelp);

    auto* trace = app.add_subcommand("trace", "Print the drawing operations of the scene, one per line, then "
                                              "the caption");
    Options traceOptions(*trace);
    const auto& size = traceOptions.Add("--size", "WxH", "Picture size, W and H from 0 to 16384 (required)");
    AngleOptions traceAngle(traceOptions);
    ModelOptions traceModel(traceOptions);
    StyleOptions traceStyle(traceOptions);

    auto* render = app.add_subcommand("render", "Draw the scene into a PNG or SVG file and print the caption; "
                                                "with --output -, the picture goes to standard output and the "
                                                "caption to standard error");
    Options renderOptions(*render);
    const auto& renderSize = renderOptions.Add("--size", "WxH", "Picture size, W and H from 1 to 16384 (required)");
    const auto& output = renderOptions.Add("--output", "FILE",
                                           "The picture file to write, - for standard output (required)");
    const auto& format = renderOptions.Add("--format", "FORMAT",
                                           "png or svg (default: svg for a FILE ending in .svg, else png)");
    AngleOptions renderAngle(renderOptions);
    ModelOptions renderModel(renderOptions);
    StyleOptions renderStyle(renderOptions);

    const std::string commands = "range, profile, sweep, trace or render";
    try {
        std::string out;
        try {
            app.parse(argc, argv);
        } catch (const CLI::Success& e) {
            // --help, --help-all or --version: the text goes to standard
            // output, checked as every output is.
            std::ostringstream text;
            app.exit(e, text, text);
            out = e.get_name() == "CallForVersion" ? text.str() : FitHelp(text.str());
        } catch (const CLI::ParseError& e) {
            throw UsageError(ParseFailure(app, e));
        }
        if (out.empty()) {
            CheckLeftOver(app, commands);
            for (const Options* options : {&rangeOptions, &profileOptions, &sweepOptions, &traceOptions, &renderOptions})
                options->Check();
            if (range->parsed()) {
                const double angle = rangeAngle.Angle();
                rangeModel.Apply();
                out = Range(angle);
            } else if (profile->parsed()) {
                const double angle = profileAngle.Angle();
                profileModel.Apply();
                out = Profile(angle, profileStyle);
            } else if (sweep->parsed()) {
                const SweepRange angles = ParseSweepRange(
                    steps ? ParseCount("--steps", *steps, 1, 100000, "a whole number from 1 to 100000") : 360,
                    sweepDegrees, sweepFrom, sweepTo);
                sweepModel.Apply();
                out = Sweep(angles, sweepStyle);
            } else if (trace->parsed()) {
                const Size picture = ParseSize(traceOptions.Required(size, "--size WxH"));
                const double angle = traceAngle.Angle();
                traceModel.Apply();
                out = Trace(picture, angle, traceStyle.For(picture));
            } else if (render->parsed()) {
                const Size picture = ParseSize(renderOptions.Required(renderSize, "--size WxH"));
                const std::string& name = renderOptions.Required(output, "--output FILE");
                if (name.empty())
                    throw UsageError("--output: expected a file name, or - for standard output");
                const Format kind = ParseFormat(format, name);
                const double angle = renderAngle.Angle();
                renderModel.Apply();
                const TSceneStyle style = renderStyle.For(picture);
                bool onStandardOutput = false;
                const std::string caption = Render(picture, angle, name, kind, style, onStandardOutput);
                // Standard output holds the picture itself: the caption goes aside.
                if (onStandardOutput)
                    WriteStandardError(caption);
                else
                    out = caption;
            }
        }
        WriteStandardOutput(out);
        CloseStandardOutput();
        return 0;
    } catch (const ReaderGone&) {
        // The reader has read enough: no message.
        return EndForGoneReader();
    } catch (const UsageError& e) {
        return Fail(2, e.what());
    } catch (const WriteError& e) {
        return Fail(1, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(1, "not enough memory");
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
}
