#pragma once
// What the journey asks of the X server, through Xlib and the XTest
// extension: the program's top-level windows with their titles and client
// areas, the keyboard focus, the pointer and the keyboard as a user works
// them, closing a window as its title bar's close button does, a picture of
// the screen, and round trips through the window manager's and the
// program's event loops.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

struct _XDisplay;

namespace journey {

class X11 {
public:
    // A top-level window of a client: its X id, its title (_NET_WM_NAME or
    // WM_NAME), and its client area in screen pixels, wherever a window
    // manager has put the frame around it.
    struct Window {
        unsigned long id = 0;
        QString title;
        QRect client;
        bool viewable = false;
    };

    // Opens the display (":N"); isOpen() says whether that worked.
    explicit X11(const QString& display);
    ~X11();
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK names a window).
    bool hasWindowManager();

    // The top-level windows of the process `pid` (_NET_WM_PID), mapped or
    // not, in stacking order.
    QList<Window> windowsOf(qint64 pid);

    // The window that has the keyboard focus; 0 when none.
    unsigned long focus();
    // The window the window manager made the active one (_NET_ACTIVE_WINDOW);
    // 0 when none.
    unsigned long activeWindow();

    // Sends the window WM_DELETE_WINDOW, as a window manager does when the
    // user clicks the close button of its title bar. An empty result when
    // sent, else what went wrong.
    QString close(unsigned long window);

    // Puts every named keysym (agrave, degree, ...) that the keyboard map
    // lacks on a spare keycode of its own, with and without Shift, for good:
    // a client that reads the map later still finds the letters. An empty
    // result when done, else what went wrong.
    QString bind(const QStringList& keysyms);

    // A left click at a point of the screen. The window manager may hold the
    // press back: openbox takes a press on a client window first (to focus
    // and raise the window) and lets the client have it only once it has
    // handled it, while keys typed meanwhile go straight to the window with
    // the focus. windowManagerSettled() waits for that.
    void click(QPoint screen);
    // Presses and releases keys: "Tab", "Return", "alt+s" (modifiers joined
    // by '+', the last name is the key). False when a name is unknown.
    bool key(const QString& combination);
    // Types a text character by character (Shift where the map needs it).
    // False when a character is on no key.
    bool type(const QString& text, int delayMs = 8);

    // The whole screen.
    QImage grab();

    // Sends the window _NET_WM_PING and waits for the client's answer: true
    // when the client's event loop has come round to it within `timeoutMs`.
    bool ping(unsigned long window, int timeoutMs);

    // Waits until the window manager has handled everything the server gave
    // it so far, a press it held back included: the client has that press
    // before anything sent after this returns. Asks the window manager the
    // frame extents of an unmapped window of this helper's own
    // (_NET_REQUEST_FRAME_EXTENTS), which it answers in its turn, and asks
    // again until it does. True when an answer came within `timeoutMs`.
    bool windowManagerSettled(int timeoutMs);

private:
    unsigned long atom(const char* name);
    QString titleOf(unsigned long window);
    bool pressKeysym(unsigned long keysym, bool down);
    // Sends the window a WM_PROTOCOLS client message: the protocol's atom, then
    // two more values.
    void sendProtocol(unsigned long window, unsigned long protocol, long second, long third = 0);

    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_probe = 0; // the unmapped window whose frame extents the window manager is asked
    long m_pingSerial = 0;
};

} // namespace journey
