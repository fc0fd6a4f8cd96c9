// Does to a window what a window manager does when the user minimises it
// and restores it again (ICCCM 4.1.4): iconify unmaps the window and sets
// its WM_STATE to IconicState; restore maps it and sets NormalState. For an
// X server without a window manager. Usage: xiconify iconify|restore WINDOW-ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool iconify = argc == 3 && std::strcmp(argv[1], "iconify") == 0;
    const bool restore = argc == 3 && std::strcmp(argv[1], "restore") == 0;
    if (!iconify && !restore) {
        std::fprintf(stderr, "usage: xiconify iconify|restore WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xiconify: cannot open the display\n");
        return 1;
    }
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // The state, then the icon window (none).
    const long state[2] = {iconify ? IconicState : NormalState, None};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    if (iconify)
        XUnmapWindow(display, window);
    else
        XMapWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
