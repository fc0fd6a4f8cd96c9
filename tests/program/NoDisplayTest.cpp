// The window program where no window system can be reached: one line that
// names the display or platform, status 1, no crash.
#include "Subprocess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A display number with no X server behind it.
std::string FreeDisplay()
{
    for (int n = 977;; ++n) {
        const std::string number = std::to_string(n);
        const std::string socket = std::string("/tmp/.X11-unix/X").append(number);
        const std::string lock = std::string("/tmp/.X").append(number).append("-lock");
        if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock))
            return std::string(":").append(number);
    }
}

// Sets and unsets variables of this process's environment, which the
// program inherits, and puts them back when it goes.
class EnvironmentChange {
public:
    explicit EnvironmentChange(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes)
    {
        for (const auto& [name, value] : changes) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    ~EnvironmentChange()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            Set(it->first, it->second);
    }
    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Case {
    const char* name;
    // The platform named by QT_QPA_PLATFORM, none for Qt's default.
    std::optional<std::string> platform;
    enum Display { NoDisplay, NoServer, NoCompositor } display;
    bool silenced; // QT_LOGGING_RULES switch all of Qt's notes off
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public ::testing::TestWithParam<Case> {};

TEST_P(NoDisplay, OneLineAndStatusOne)
{
    const Case& c = GetParam();
    const std::string display = FreeDisplay();
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / std::string("equitide-test-").append(std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    EnvironmentChange environment({
        {"QT_QPA_PLATFORM", c.platform},
        {"DISPLAY", c.display == Case::NoServer ? std::optional(display) : std::nullopt},
        {"WAYLAND_DISPLAY", c.display == Case::NoCompositor ? std::optional<std::string>("equitide-none") : std::nullopt},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"XDG_SESSION_TYPE", std::nullopt},
        {"QT_LOGGING_RULES", c.silenced ? std::optional<std::string>("*=false") : std::nullopt},
    });
    const RunResult result = RunProgram(EQUITIDE_APP, {});
    std::filesystem::remove_all(runtime);
    std::string expected;
    switch (c.display) {
    case Case::NoDisplay: expected = "equitide: cannot open a display: DISPLAY is not set"; break;
    case Case::NoServer: expected = std::string("equitide: cannot open display '").append(display).append("'"); break;
    case Case::NoCompositor: expected = "equitide: cannot open display 'equitide-none'"; break;
    }
    if (c.platform == "bogus")
        expected = "equitide: cannot start the platform 'bogus'";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{expected});
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Window, NoDisplay,
    ::testing::Values(Case{"DISPLAY_unset", std::nullopt, Case::NoDisplay, false},
                      Case{"no_X_server", std::nullopt, Case::NoServer, false},
                      Case{"no_X_server_named", "xcb", Case::NoServer, false},
                      Case{"no_X_server_with_Qt_silenced", std::nullopt, Case::NoServer, true},
                      Case{"unknown_platform", "bogus", Case::NoServer, false},
                      Case{"unknown_platform_with_Qt_silenced", "bogus", Case::NoServer, true},
                      Case{"unknown_platform_then_no_X_server", "bogus;xcb", Case::NoServer, false},
                      Case{"no_Wayland_compositor", "wayland", Case::NoCompositor, false}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
