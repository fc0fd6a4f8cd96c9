// Pings a window the way a window manager asks whether a program still
// answers (_NET_WM_PING, EWMH): three times, each ping after the answer to
// the one before. A program answers while it reads its X events, so after
// the first answer it has read everything that the X server sent it before,
// and after the second it has handled those events too; the third gives it
// another turn of its loop, in which what handling them asked for, such as a
// repaint that waits until nothing else does, is done. What the test did
// before, such as moving the pointer, has then had its effect, or never will.
// Usage: xping WINDOW-ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// How long one answer may take: a guard against a program that has hung,
// far beyond what a busy machine or an emulator needs.
constexpr auto AnswerLimit = std::chrono::seconds(120);

// Whether the window lists the ping among its WM_PROTOCOLS.
bool TakesPings(Display* display, Window window, Atom ping)
{
    Atom* names = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &names, &count) != 0) {
        for (int i = 0; i < count; ++i)
            found = found || names[i] == ping;
        XFree(names);
    }
    return found;
}

// Sends one ping, stamped with serial, and waits for its answer on the root
// window.
bool Ping(Display* display, Window window, Atom protocols, Atom ping, long serial)
{
    const Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = serial;
    event.xclient.data.l[2] = long(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    const auto end = std::chrono::steady_clock::now() + AnswerLimit;
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent answer;
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.window == root && answer.xclient.message_type == protocols
                && Atom(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == serial)
                return true;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, 1000);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xping WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xping: cannot open the display\n");
        return 1;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    if (!TakesPings(display, window, ping)) {
        std::fprintf(stderr, "xping: window %s does not take pings\n", argv[1]);
        return 1;
    }
    // Programs send their answers to the root window for a window manager's
    // substructure redirection (EWMH), or for structure notification.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
    for (long serial = 1; serial <= 3; ++serial)
        if (!Ping(display, window, protocols, ping, serial)) {
            std::fprintf(stderr, "xping: window %s did not answer within %lld s\n", argv[1],
                         static_cast<long long>(AnswerLimit.count()));
            return 1;
        }
    XCloseDisplay(display);
    return 0;
}
