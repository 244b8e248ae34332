#pragma once
// The font set-up of the desktop (fontconfig reading its configuration and
// its caches) is the largest single cost of showing the first text. It is
// begun on a helper thread before the application connects to the display,
// so the two overlap, and finished before any window exists: the program's
// own work all stays on the one user-interface thread.

#include <thread>

namespace shell {

class FontSetUp {
public:
    FontSetUp();  // begins it
    ~FontSetUp(); // waits for it, if finish() was not called
    FontSetUp(const FontSetUp&) = delete;
    FontSetUp& operator=(const FontSetUp&) = delete;

    // Waits until it is done. Call it once the application object exists and
    // before the first window or text is made.
    void finish();

private:
    std::thread m_thread;
};

} // namespace shell
