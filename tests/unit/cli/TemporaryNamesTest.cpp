// The names of the tool's temporaries beside a picture, as both systems make
// them: ".BASE." (or ".equitide-cli." for a long base), eight of the given
// letters, the suffix.
#include "TemporaryNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using equitide::cli::TemporaryNames;

template <class Char>
void ExpectForm(const std::basic_string<Char>& name, const std::basic_string<Char>& stem,
                std::basic_string_view<Char> letters, std::basic_string_view<Char> suffix)
{
    ASSERT_EQ(name.size(), stem.size() + 8 + suffix.size());
    EXPECT_EQ(name.substr(0, stem.size()), stem);
    for (std::size_t k = stem.size(); k < stem.size() + 8; ++k)
        EXPECT_NE(letters.find(name[k]), std::basic_string_view<Char>::npos) << k;
    EXPECT_EQ(name.substr(stem.size() + 8), suffix);
}

constexpr std::string_view posixLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::wstring_view windowsLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";

struct Case {
    const char* name;
    std::string base;
    std::string stem;
};

TEST(CliTemporaryNames, KeepTheBaseUpTo200Characters)
{
    const Case cases[] = {
        {"short", "scene.png", ".scene.png."},
        {"hidden", ".scene.png", "..scene.png."},
        {"200 bytes", std::string(200, 'a'), "." + std::string(200, 'a') + "."},
        {"201 bytes", std::string(201, 'a'), ".equitide-cli."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryNames<char> names(c.base, posixLetters);
        ExpectForm<char>(names.Next(), c.stem, posixLetters, {});
    }
}

// On Windows the limit counts UTF-16 units, and the names end in ".tmp".
TEST(CliTemporaryNames, CountUtf16UnitsAndTakeASuffix)
{
    const std::wstring ae(200, L'\u00e4'); // 400 bytes in UTF-8
    TemporaryNames<wchar_t> names(ae, windowsLetters, L".tmp");
    ExpectForm<wchar_t>(names.Next(), L"." + ae + L".", windowsLetters, L".tmp");
    TemporaryNames<wchar_t> longer(ae + L"a", windowsLetters, L".tmp");
    ExpectForm<wchar_t>(longer.Next(), L".equitide-cli.", windowsLetters, L".tmp");
}

// Each name is drawn anew, and each set of names from a seed of its own, so
// that a name taken is followed by another and two copies of the tool do not
// try the same names.
TEST(CliTemporaryNames, DifferFromOneAnother)
{
    std::set<std::string> seen;
    for (int set = 0; set < 4; ++set) {
        TemporaryNames<char> names("scene.png", posixLetters);
        for (int k = 0; k < 25; ++k)
            seen.insert(names.Next());
    }
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
