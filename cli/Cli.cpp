#include "Cli.h"

#include "forms/Graphics.h"
#include "tide/RK4.h"
#include "window/FrmMain.h"
#include "window/Scene.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

using namespace equitide;

namespace {

constexpr int MaxSide = 16384;

// A mistake on the command line; its text names the argument and what was expected.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text)
{
    constexpr std::size_t shown = 40;
    std::string out = "'";
    out += text.size() > shown ? std::string(text.substr(0, shown)) + "..." : std::string(text);
    return out + "'";
}

// A finite number written in full: no trailing characters, no inf or nan.
double ParseReal(const std::string& option, const std::string& text)
{
    std::string_view digits = text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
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
    return {ParseCount("--size", all.substr(0, x), 0, MaxSide, what),
            ParseCount("--size", all.substr(x + 1), 0, MaxSide, what)};
}

// --sun-angle RAD or --sun-degrees DEG, not both; the start-up angle by default.
class AngleOptions {
public:
    void AddTo(CLI::App& command)
    {
        auto* rad = command.add_option("--sun-angle", radians_, "Sun angle in radians, counter-clockwise from the Moon (default: pi/2)");
        auto* deg = command.add_option("--sun-degrees", degrees_, "Sun angle in degrees, counter-clockwise from the Moon");
        rad->type_name("RAD")->allow_extra_args(false);
        deg->type_name("DEG")->allow_extra_args(false);
        rad->excludes(deg);
    }

    double Angle() const
    {
        if (radians_)
            return ParseReal("--sun-angle", *radians_);
        if (degrees_)
            return ParseReal("--sun-degrees", *degrees_) * std::numbers::pi / 180;
        return StartSunAngle;
    }

private:
    std::optional<std::string> radians_;
    std::optional<std::string> degrees_;
};

void Write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string Real(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Range(double angle)
{
    SunAngle = angle;
    TProfile profile;
    return TideCaption(EvaluateTide(profile).TideRange) + "\n";
}

std::string Profile(double angle)
{
    SunAngle = angle;
    TProfile profile;
    const TTideResult tide = EvaluateTide(profile);
    std::string out = "k,phi,radius,scaled_radius\n";
    for (int k = 0; k <= ProfileSteps; ++k)
        out += std::to_string(k) + "," + Real(ProfileAngle(k)) + "," + Real(profile[std::size_t(k)]) + ","
               + Real(ScaledRadius(profile, tide, k)) + "\n";
    return out;
}

std::string Sweep(int steps)
{
    const double pi = std::numbers::pi;
    const double step = 2 * pi / steps;
    std::string out = "sun_angle,tide_range_mm\n";
    TProfile profile;
    for (int i = 0; i <= steps; ++i) {
        SunAngle = -pi + i * step;
        out += Real(SunAngle) + "," + std::to_string(EvaluateTide(profile).TideRange) + "\n";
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

// Draws the scene on a width x height picture with the window's own
// DrawScene, in a window that is never shown.
class OffscreenScene {
public:
    OffscreenScene(Size size, double angle)
    {
        // The tool never needs a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Its standard error carries its own messages only, not Qt's notes.
        setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
        Application->Initialize();
        Application->CreateForm(FrmMain);
        SunAngle = angle;
        FrmMain->ImgDisplay->Width = size.width;
        FrmMain->ImgDisplay->Height = size.height;
        TBitmap* bitmap = FrmMain->ImgDisplay->Picture->Bitmap;
        bitmap->Width = size.width;
        bitmap->Height = size.height;
    }
    ~OffscreenScene() { Application->Finalize(); }
    OffscreenScene(const OffscreenScene&) = delete;
    OffscreenScene& operator=(const OffscreenScene&) = delete;

    TBitmap& Bitmap() { return *FrmMain->ImgDisplay->Picture->Bitmap; }
    std::string Caption() const { return FrmMain->Caption; }
};

std::string Trace(Size size, double angle)
{
    OffscreenScene scene(size, angle);
    TraceText trace;
    scene.Bitmap().Canvas->SetObserver(&trace);
    FrmMain->DrawScene();
    scene.Bitmap().Canvas->SetObserver(nullptr);
    return trace.text + "Caption = \"" + scene.Caption() + "\"\n";
}

std::string Render(Size size, double angle, const std::string& file)
{
    if (size.width == 0 || size.height == 0)
        throw UsageError("--size: a PNG needs a width and a height of at least 1, got " + std::to_string(size.width)
                         + "x" + std::to_string(size.height));
    OffscreenScene scene(size, angle);
    FrmMain->DrawScene();
    SavePngFile(scene.Bitmap(), file);
    return scene.Caption() + "\n";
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

bool IsCommand(CLI::App& app, const std::string& name)
{
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == name)
            return true;
    return false;
}

int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "equitide-cli: %s\n", OneLine(message).c_str());
    return status;
}

} // namespace

int RunCli(int argc, char** argv)
{
    CLI::App app{"Tables, traces and pictures of the equilibrium tide of Moon and Sun.", "equitide-cli"};
    app.set_version_flag("--version", "equitide-cli " EQUITIDE_VERSION);
    app.require_subcommand(1);

    AngleOptions rangeAngle, profileAngle, traceAngle, renderAngle;
    auto* range = app.add_subcommand("range", "Print the title-bar text, the tidal range in mm, for one Sun angle");
    rangeAngle.AddTo(*range);

    auto* profile = app.add_subcommand("profile", "Print the 65 points of the water surface as CSV");
    profileAngle.AddTo(*profile);

    std::string steps = "360";
    auto* sweep = app.add_subcommand("sweep", "Print the tidal range over the Sun angle from -pi to pi as CSV");
    sweep->add_option("--steps", steps, "Number of intervals, 1 to 100000 (default 360)")->type_name("N");

    std::string size;
    auto* trace = app.add_subcommand("trace", "Print the drawing operations of the scene, one per line");
    trace->add_option("--size", size, "Picture size, W and H from 0 to 16384")->type_name("WxH")->required();
    traceAngle.AddTo(*trace);

    std::string renderSize, output;
    auto* render = app.add_subcommand("render", "Draw the scene into a PNG file and print the caption");
    render->add_option("--size", renderSize, "Picture size, W and H from 1 to 16384")->type_name("WxH")->required();
    render->add_option("--output", output, "The PNG file to write")->type_name("FILE.png")->required();
    renderAngle.AddTo(*render);

    const std::string commands = "range, profile, sweep, trace or render";
    if (argc < 2)
        return Fail(2, "expected a subcommand: " + commands);
    if (const std::string first = argv[1]; !first.starts_with('-') && !IsCommand(app, first))
        return Fail(2, "unknown subcommand " + Quoted(first) + ", expected " + commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Fail(2, e.what());
    }

    try {
        std::string out;
        if (range->parsed())
            out = Range(rangeAngle.Angle());
        else if (profile->parsed())
            out = Profile(profileAngle.Angle());
        else if (sweep->parsed())
            out = Sweep(ParseCount("--steps", steps, 1, 100000, "a whole number from 1 to 100000"));
        else if (trace->parsed())
            out = Trace(ParseSize(size), traceAngle.Angle());
        else if (render->parsed())
            out = Render(ParseSize(renderSize), renderAngle.Angle(), output);
        Write(out);
        return 0;
    } catch (const UsageError& e) {
        return Fail(2, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(1, "not enough memory");
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
}
