// The running program names its desktop entry to Qt, which hands the name to
// Wayland compositors (the xdg-shell application ID) to find the entry and
// its icon: the name must be that of the entry the build installs.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Desktop, QtIsToldTheInstalledEntrysName)
{
    const std::filesystem::path entry = EQUITIDE_DESKTOP_FILE;
    ASSERT_TRUE(std::filesystem::is_regular_file(entry)) << entry;
    const std::string told = QGuiApplication::desktopFileName().toStdString();
    EXPECT_EQ(told + ".desktop", entry.filename().string());
}

} // namespace
