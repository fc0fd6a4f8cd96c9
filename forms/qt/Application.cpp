// The application on the desktop: Qt's application object, its start-up
// messages, its event loop and its message box.
#include "ControlWidget.h"

#include "forms/Forms.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QResizeEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Qt's notes while it starts are held back: when no window system can be
// reached Qt ends the process (qFatal) after several lines of its own, and
// the program says one line instead; when the start works they are passed
// on as they came.
namespace starting {

// Qt names each platform that it could not start in this category, as a
// warning when the plugin is missing and as information when it did not
// start; both are let through while Qt starts, whatever the logging rules
// say.
constexpr const char* PluginCategory = "qt.qpa.plugin";

struct Note {
    QtMsgType type;
    const char* category; // Qt's categories live as long as the program
    QString text;
    bool wanted; // whether the logging rules let it through
};

std::vector<Note> Held;
QtMessageHandler PassOn = nullptr;
QLoggingCategory::CategoryFilter PreviousFilter = nullptr;
bool PluginInfoWanted = true;
bool PluginWarningsWanted = true;

void Filter(QLoggingCategory* category)
{
    if (PreviousFilter != nullptr)
        PreviousFilter(category);
    if (std::strcmp(category->categoryName(), PluginCategory) == 0) {
        PluginInfoWanted = category->isInfoEnabled();
        PluginWarningsWanted = category->isWarningEnabled();
        category->setEnabled(QtInfoMsg, true);
        category->setEnabled(QtWarningMsg, true);
    }
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What went wrong, from the platforms that Qt reports it tried: a plugin
// that was found but did not start could not reach its display; one that
// was not found is a platform this installation does not have.
std::string Failure(const QString& fatal)
{
    std::vector<std::string> displays, platforms;
    bool noDisplayName = false;
    for (const Note& note : Held) {
        if (std::strcmp(note.category, PluginCategory) != 0)
            continue;
        const qsizetype open = note.text.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : note.text.indexOf(u'"', open + 1);
        if (close < 0)
            continue;
        const std::string name = note.text.mid(open + 1, close - open - 1).toStdString();
        const bool found = note.text.contains(QLatin1String("even though it was found"));
        if (found && name == "xcb") {
            const std::string display = Environment("DISPLAY");
            if (display.empty())
                noDisplayName = true;
            else
                displays.push_back("'" + display + "'");
        } else if (found && name.starts_with("wayland")) {
            const std::string display = Environment("WAYLAND_DISPLAY");
            displays.push_back("'" + (display.empty() ? std::string("wayland-0") : display) + "'");
        } else {
            platforms.push_back("'" + name + "'");
        }
    }
    const auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " or ") + name;
        return text;
    };
    if (!displays.empty())
        return "cannot open display " + joined(displays);
    if (noDisplayName)
        return "cannot open a display: DISPLAY is not set";
    if (!platforms.empty())
        return "cannot start the platform " + joined(platforms);
    return "cannot start the window system: " + fatal.section(u'\n', 0, 0).toStdString();
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* category = context.category != nullptr ? context.category : "default";
    if (type != QtFatalMsg) {
        const bool wanted = std::strcmp(category, PluginCategory) != 0
                            || (type == QtInfoMsg ? PluginInfoWanted : type != QtWarningMsg || PluginWarningsWanted);
        Held.push_back({type, category, text, wanted});
        return;
    }
    const std::string line = std::string(program_invocation_short_name) + ": " + Failure(text) + "\n";
    std::fputs(line.c_str(), stderr);
    // Not exit: Qt is half started, and its static objects must not be
    // destroyed; quick_exit lets a program hand on what it kept of its
    // standard error.
    std::quick_exit(1);
}

// Holds Qt's notes back for as long as it lives.
class Guard {
public:
    Guard()
    {
        PassOn = qInstallMessageHandler(Handler);
        PreviousFilter = QLoggingCategory::installFilter(Filter);
    }
    ~Guard()
    {
        QLoggingCategory::installFilter(PreviousFilter);
        qInstallMessageHandler(PassOn);
        for (const Note& note : Held)
            if (note.wanted)
                PassOn(note.type, QMessageLogContext(nullptr, 0, nullptr, note.category), note.text);
        Held.clear();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace starting

// Once running, Qt reports a window system that went away (the X server or
// the Wayland compositor ended) with a warning of its own and ends the
// process; the program says one line of its own instead, with status 1.
namespace running {

QtMessageHandler PassOn = nullptr;

bool ConnectionLost(const QString& text)
{
    return text.startsWith(QLatin1String("The X11 connection broke"))
           || text.startsWith(QLatin1String("The Wayland connection broke"))
           || text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && ConnectionLost(text)) {
        // Qt's Wayland platform reads the connection on a thread of its own
        // as well: both threads can find it broken at once, and only the
        // first says so; the other waits for the end that the first makes.
        static std::atomic_flag said;
        if (said.test_and_set())
            for (;;)
                pause();
        const std::string line
            = std::string(program_invocation_short_name) + ": the connection to the display was lost\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        // Nothing is left to save, and Qt's objects refer to a connection
        // that is gone: no destructors.
        std::_Exit(1);
    }
    PassOn(type, context, text);
}

} // namespace running

// A window that another client destroys (XDestroyWindow, as a window manager
// that goes wrong can) is gone for good, but Qt's X11 platform takes no
// notice; its form is closed as though the user had closed it, so that the
// main window's end still ends the program.
class DestroyedWindows : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t window = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* surface = dynamic_cast<equitide::forms::Native*>(widget);
                surface != nullptr && widget->internalWinId() == window && dynamic_cast<TForm*>(surface->Owner()) != nullptr)
                widget->close();
        return false;
    }
};

DestroyedWindows DestroyedWindowsFilter;

} // namespace

namespace equitide::forms {

namespace {
std::unique_ptr<QApplication> TheQt;
}

void StartPlatform(StartMode mode)
{
    if (TheQt)
        return;
    // Without a screen, whatever the environment names, and with Qt's own
    // notes silenced unless QT_LOGGING_RULES asks for them.
    if (mode != StartMode::Screen) {
        setenv("QT_QPA_PLATFORM", mode == StartMode::ShownOffscreen ? "offscreen" : "minimal", 1);
        setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
    }
    static int argc = 1;
    static char name[] = "equitide";
    static char* argv[] = {name, nullptr};
    {
        const starting::Guard holdingNotes;
        TheQt = std::make_unique<QApplication>(argc, argv);
    }
    if (running::PassOn == nullptr)
        running::PassOn = qInstallMessageHandler(running::Handler);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        TheQt->installNativeEventFilter(&DestroyedWindowsFilter);
    QAccessible::installFactory(AccessibleFor);
    QApplication::setApplicationName(QStringLiteral("equitide"));
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(EQUITIDE_APP_ID));
    const QString icon = QStringLiteral(":/MAINICON.xpm");
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

RunEnd RunPlatform(Native* main)
{
    if (main != nullptr) {
        ShowNative(*main);
        TheQt->exec();
    }
    return RunEnd::Closed;
}

void EndPlatform() noexcept { TheQt.reset(); }

bool PlatformStarted() { return TheQt != nullptr; }

void AbandonPlatform() noexcept { (void)TheQt.release(); }

void ShowFailure(Native* window, const std::exception& error)
{
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr)
        parent = window;
    QMessageBox::critical(parent, QApplication::applicationName(), QString::fromUtf8(error.what()));
}

} // namespace equitide::forms
