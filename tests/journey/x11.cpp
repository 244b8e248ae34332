/*
 * Looks at and works an X display over one Xlib connection, which the constructor opens and every
 * other method uses unchecked, so isOpen() must be true before any of them is called. Lookups read
 * window properties and attributes from the server; the input methods go through XTest and sync,
 * so the server has the events when they return. key() and type() reach only keysyms that sit on a
 * keycode, so bind() has to come first for letters the map lacks. ping() and
 * windowManagerSettled() poll the connection's one event queue and drop what is not their answer.
 */
#include "x11.h"

// Qt's headers come before Xlib's, whose macros (Bool, Status, ...) they cannot take.
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace journey {

namespace {

// A window that went away while it was being looked at is no error here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The first CARDINAL of a window's property; -1 when it has none.
long cardinal(Display* d, Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    // Any property type will do, so this also reads window ids such as _NET_ACTIVE_WINDOW. A
    // missing property still returns Success, but with a count of 0, which leaves the -1. Xlib
    // hands format 32 items over as longs, even where a long has 64 bits, hence the cast.
    if (XGetWindowProperty(d, w, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
}

// Goes down the whole tree, not just the root's children, because a window manager puts client
// windows inside frames of its own. XQueryTree lists children from bottom to top, which gives the
// result its stacking order. The pid must not be -1, which would match windows without the
// property.
void collect(Display* d, Window w, Atom pidAtom, long pid, QList<Window>& found) {
    if (cardinal(d, w, pidAtom) == pid) found.append(w);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Fails for a window destroyed since its parent was queried; only that branch is left out.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) collect(d, children[i], pidAtom, pid, found);
    if (children) XFree(children);
}

} // namespace

X11::X11(const QString& display) {
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_display) return;
    // The handler holds for the whole process. Xlib's default one would end the program on the
    // first BadWindow, which a closing window can cause here at any time.
    XSetErrorHandler(ignoreErrors);
    m_root = DefaultRootWindow(m_display);
    // The answers to _NET_WM_PING go to the root window.
    XSelectInput(m_display, m_root, StructureNotifyMask | SubstructureNotifyMask);
    // A window of this helper's own, never mapped: the window manager, asked
    // for its frame extents, answers by setting them on it.
    m_probe = XCreateSimpleWindow(m_display, m_root, -10, -10, 1, 1, 0, 0, 0);
    // Without this mask the server would not report the property change that
    // windowManagerSettled() waits for.
    XSelectInput(m_display, m_probe, PropertyChangeMask);
    XSync(m_display, False);
}

X11::~X11() {
    // Closing the connection also makes the server destroy m_probe.
    if (m_display) XCloseDisplay(m_display);
}

unsigned long X11::atom(const char* name) { return XInternAtom(m_display, name, False); }

// Both a missing property (-1) and one that holds no window (0) count as no window manager.
bool X11::hasWindowManager() { return cardinal(m_display, m_root, atom("_NET_SUPPORTING_WM_CHECK")) > 0; }

QString X11::titleOf(unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length is in units of 32 bits, so a title is read up to 4096 bytes. A window without
    // _NET_WM_NAME comes back with format 0 and falls through to WM_NAME.
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    } else {
        char* name = nullptr;
        if (XFetchName(m_display, window, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    if (data) XFree(data);
    return title;
}

QList<X11::Window> X11::windowsOf(qint64 pid) {
    // Inside the class, plain Window is the struct; ::Window is Xlib's id.
    QList<::Window> ids;
    collect(m_display, m_root, atom("_NET_WM_PID"), static_cast<long>(pid), ids);
    QList<Window> windows;
    for (::Window id : ids) {
        XWindowAttributes a{};
        // The window may have gone since collect() saw it; it is then skipped.
        if (!XGetWindowAttributes(m_display, id, &a)) continue;
        int x = 0, y = 0;
        ::Window child = 0;
        // The attributes' own x and y are relative to the parent, which may be a frame. With a
        // frame at (100, 100) and the client at (1, 20) in it, borderless, this gives (101, 120).
        if (!XTranslateCoordinates(m_display, id, m_root, 0, 0, &x, &y, &child)) continue;
        windows.append({id, titleOf(id), QRect(x, y, a.width, a.height), a.map_state == IsViewable});
    }
    return windows;
}

unsigned long X11::focus() {
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(m_display, &w, &revert);
    // PointerRoot is a focus mode, not a window id, so it is reported as 0, just like None.
    return w == PointerRoot ? 0 : w;
}

unsigned long X11::activeWindow() {
    const long w = cardinal(m_display, m_root, atom("_NET_ACTIVE_WINDOW"));
    return w > 0 ? static_cast<unsigned long>(w) : 0;
}

QString X11::close(unsigned long window) {
    const Atom deleteWindow = atom("WM_DELETE_WINDOW");
    Atom* offered = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(m_display, window, &offered, &count)) {
        for (int i = 0; i < count; ++i) takesDelete = takesDelete || offered[i] == deleteWindow;
        XFree(offered);
    }
    if (!takesDelete) return QStringLiteral("window 0x%1 does not take WM_DELETE_WINDOW").arg(window, 0, 16);
    sendProtocol(window, deleteWindow, CurrentTime);
    // Only the sending is complete here: the client handles the message in its own time, and the
    // window may still be open on return.
    XSync(m_display, False);
    return {};
}

void X11::sendProtocol(unsigned long window, unsigned long protocol, long second, long third) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    // With an empty event mask the event goes to the client that created the window, whatever that
    // client selected. Nothing is flushed here; the callers do it.
    XSendEvent(m_display, window, False, NoEventMask, &event);
}

QString X11::bind(const QStringList& keysyms) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map || perCode < 1) return QStringLiteral("cannot read the keyboard map");
    std::vector<bool> spare(static_cast<size_t>(maxCode - minCode + 1));
    for (int code = minCode; code <= maxCode; ++code) {
        bool empty = true;
        // The map is one flat array with perCode entries for each keycode. With minCode 8 and
        // perCode 7, keycode 10 has entries 14 to 20. A keycode is spare only when all of its
        // entries are NoSymbol.
        for (int j = 0; j < perCode; ++j) empty = empty && map[(code - minCode) * perCode + j] == NoSymbol;
        spare[static_cast<size_t>(code - minCode)] = empty;
    }
    XFree(map);

    int code = maxCode; // spare keycodes from the top, away from real keys
    for (const QString& name : keysyms) {
        const KeySym keysym = XStringToKeysym(name.toLatin1().constData());
        // An error stops at this name; the names before it stay bound.
        if (keysym == NoSymbol) return QStringLiteral("unknown keysym '%1'").arg(name);
        if (XKeysymToKeycode(m_display, keysym) != 0) continue; // already on a key
        while (code >= minCode && !spare[static_cast<size_t>(code - minCode)]) --code;
        if (code < minCode) return QStringLiteral("no spare keycode for '%1'").arg(name);
        std::vector<KeySym> syms(static_cast<size_t>(perCode), NoSymbol);
        syms[0] = keysym;
        // The same keysym on the Shift level keeps the letter the same when Shift is down.
        if (perCode > 1) syms[1] = keysym;
        XChangeKeyboardMapping(m_display, code, perCode, syms.data(), 1);
        // Marked as taken so that the next name moves on down: with 255 and 254 spare, the first
        // name gets 255 and the second 254.
        spare[static_cast<size_t>(code - minCode)] = false;
        XSync(m_display, False);
    }
    return {};
}

void X11::click(QPoint screen) {
    // A fake button event carries no position and acts where the pointer is, so the motion has to
    // come first. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(m_display, -1, screen.x(), screen.y(), CurrentTime);
    XSync(m_display, False);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

bool X11::pressKeysym(unsigned long keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0) return false;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    return true;
}

bool X11::key(const QString& combination) {
    // split() gives at least one part even for an empty string, so parts.last() is valid; the
    // empty name is then refused as an unknown keysym.
    const QStringList parts = combination.split(u'+');
    QList<KeySym> modifiers;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString m = parts[i].toLower();
        modifiers.append(m == QLatin1String("alt")     ? XK_Alt_L
                         : m == QLatin1String("shift") ? XK_Shift_L
                         : m == QLatin1String("ctrl")  ? XK_Control_L
                                                       : NoSymbol);
        // All names are checked before the first press, so a refusal leaves no key held down.
        if (modifiers.last() == NoSymbol) return false;
    }
    // Keysym names are case-sensitive, unlike the modifiers: "Tab" is known, "tab" is not.
    const KeySym key = XStringToKeysym(parts.last().toLatin1().constData());
    if (key == NoSymbol || XKeysymToKeycode(m_display, key) == 0) return false;
    for (KeySym m : modifiers) pressKeysym(m, true);
    pressKeysym(key, true);
    pressKeysym(key, false);
    // Modifiers come up in reverse order, after the key, so that it is pressed and released with
    // all of them down.
    for (qsizetype i = modifiers.size() - 1; i >= 0; --i) pressKeysym(modifiers[i], false);
    XSync(m_display, False);
    return true;
}

bool X11::type(const QString& text, int delayMs) {
    for (const QChar c : text) {
        // Latin-1 letters are their own keysyms; the rest of Unicode is 0x01000000 + code point.
        const KeySym keysym = c.unicode() < 0x100 ? c.unicode() : 0x01000000 | c.unicode();
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        // The characters before this one have already been typed.
        if (code == 0) return false;
        // Level 0 is the key alone, level 1 the key with Shift. For 'A' the key gives 'a' and then
        // 'A', so Shift is pressed; a letter placed by bind() matches at level 0 and needs none.
        const bool shift =
            XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym && XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym;
        if (shift) pressKeysym(XK_Shift_L, true);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift) pressKeysym(XK_Shift_L, false);
        XSync(m_display, False);
        if (delayMs > 0) QThread::msleep(static_cast<unsigned long>(delayMs));
    }
    return true;
}

QImage X11::grab() {
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, m_root, &a);
    XImage* image = XGetImage(m_display, m_root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The shifts fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7: 0x336699 becomes 51, 102, 153.
            const unsigned long p = XGetPixel(image, x, y);
            out.setPixel(x, y,
                         qRgb(static_cast<int>((p & image->red_mask) >> 16),
                              static_cast<int>((p & image->green_mask) >> 8), static_cast<int>(p & image->blue_mask)));
        }
    XDestroyImage(image);
    return out;
}

bool X11::ping(unsigned long window, int timeoutMs) {
    const Atom ping = atom("_NET_WM_PING");
    // A new number for each ping keeps a late answer to one that timed out from passing for this
    // one.
    const long serial = ++m_pingSerial;
    sendProtocol(window, ping, serial, static_cast<long>(window)); // the client sends it back as it came
    XFlush(m_display);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        while (XPending(m_display)) {
            XEvent e{};
            XNextEvent(m_display, &e);
            if (e.type == ClientMessage && e.xclient.window == m_root &&
                static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == serial)
                return true;
        }
        // Polls with short sleeps because XNextEvent blocks on an empty queue and would overrun
        // the timeout.
        QThread::msleep(2);
    }
    return false;
}

bool X11::windowManagerSettled(int timeoutMs) {
    const Atom extents = atom("_NET_FRAME_EXTENTS");
    // Only the answer to this request counts: whatever came before is read and dropped.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent stale{};
        XNextEvent(m_display, &stale);
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = m_probe;
    request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    // openbox 3.6 can sleep on events it has already read from the server:
    // its main loop looks only at Xlib's queue before it waits, not at its
    // own, where reading ahead (while it starts, for one) puts them. The
    // next event that comes wakes it, so the request goes again every 100 ms
    // until an answer comes; an answer to any of them comes after
    // everything that reached the window manager before the first.
    QElapsedTimer clock, asked;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (!asked.isValid() || asked.elapsed() >= 100) {
            // The message names m_probe but is sent to the root window, where the window manager
            // listens with these masks.
            XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            XFlush(m_display);
            asked.start();
        }
        while (XPending(m_display)) {
            XEvent e{};
            XNextEvent(m_display, &e);
            // Setting a property to the value it already has still raises PropertyNotify, so later
            // calls get their answer too.
            if (e.type == PropertyNotify && e.xproperty.window == m_probe && e.xproperty.atom == extents &&
                e.xproperty.state == PropertyNewValue)
                return true;
        }
        QThread::msleep(2);
    }
    return false;
}

} // namespace journey
