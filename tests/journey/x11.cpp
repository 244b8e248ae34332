// journey_x11: the two things the journey asks of the X server that xdotool
// cannot do on a server with no window manager.
//
//   journey_x11 close WINDOW-ID
//     Closes one top-level window the way a window manager does when the user
//     clicks the close button of its title bar: it sends the window a
//     WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The client decides
//     what to do with it (Qt sends the widget a close event); every other
//     window of the client stays as it is. (This xdotool has no "windowclose".)
//
//   journey_x11 bind KEYSYM...
//     Puts every named keysym (agrave, degree, ...) that the keyboard map lacks
//     on a keycode of its own, for good. xdotool types a character missing from
//     the map by binding it to a spare keycode for one key press and unbinding
//     it at once; a client that reads the map after the unbinding loses the
//     character. With the keysyms bound before the program starts, typing
//     never changes the map.
//
// Exit status: 0 done, 1 the X server refused (no such window, no spare
// keycode, unknown keysym), 2 usage or no display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool g_badWindow = false;

int onXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow) g_badWindow = true;
    return 0;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s close WINDOW-ID\n       %s bind KEYSYM...\n", program, program);
    return 2;
}

int closeWindow(Display* display, const char* program, const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long id = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || id == 0) {
        std::fprintf(stderr, "%s: '%s' is not a window id\n", program, text);
        return 2;
    }
    XSetErrorHandler(onXError);
    const Window window = static_cast<Window>(id);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    // A window manager only sends WM_DELETE_WINDOW to a window that lists it.
    Atom* offered = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(display, window, &offered, &count)) {
        for (int i = 0; i < count; ++i) takesDelete = takesDelete || offered[i] == deleteWindow;
        XFree(offered);
    }
    if (g_badWindow || !takesDelete) {
        std::fprintf(stderr, "%s: window 0x%lx %s\n", program, id,
                     g_badWindow ? "does not exist" : "does not take WM_DELETE_WINDOW");
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return g_badWindow ? 1 : 0;
}

int bindKeysyms(Display* display, const char* program, int count, char** names) {
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map || perCode < 1) {
        std::fprintf(stderr, "%s: cannot read the keyboard map\n", program);
        return 1;
    }
    std::vector<bool> spare(static_cast<size_t>(maxCode - minCode + 1));
    for (int code = minCode; code <= maxCode; ++code) {
        bool empty = true;
        for (int j = 0; j < perCode; ++j) empty = empty && map[(code - minCode) * perCode + j] == NoSymbol;
        spare[static_cast<size_t>(code - minCode)] = empty;
    }
    XFree(map);

    int result = 0;
    int code = maxCode;  // spare keycodes from the top, away from real keys
    for (int i = 0; i < count; ++i) {
        const KeySym keysym = XStringToKeysym(names[i]);
        if (keysym == NoSymbol) {
            std::fprintf(stderr, "%s: unknown keysym '%s'\n", program, names[i]);
            result = 1;
            continue;
        }
        if (XKeysymToKeycode(display, keysym) != 0) continue;  // already on a key
        while (code >= minCode && !spare[static_cast<size_t>(code - minCode)]) --code;
        if (code < minCode) {
            std::fprintf(stderr, "%s: no spare keycode for '%s'\n", program, names[i]);
            return 1;
        }
        // The same keysym with and without Shift.
        std::vector<KeySym> syms(static_cast<size_t>(perCode), NoSymbol);
        syms[0] = keysym;
        if (perCode > 1) syms[1] = keysym;
        XChangeKeyboardMapping(display, code, perCode, syms.data(), 1);
        spare[static_cast<size_t>(code - minCode)] = false;
        XSync(display, False);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return usage(argv[0]);
    const bool close = std::strcmp(argv[1], "close") == 0;
    const bool bind = std::strcmp(argv[1], "bind") == 0;
    if (!(close && argc == 3) && !bind) return usage(argv[0]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open display '%s'\n", argv[0], XDisplayName(nullptr));
        return 2;
    }
    const int result = close ? closeWindow(display, argv[0], argv[2]) : bindKeysyms(display, argv[0], argc - 2, argv + 2);
    XCloseDisplay(display);
    return result;
}
