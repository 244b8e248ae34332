#pragma once
// The font set-up of the desktop is the largest single cost of showing the
// first text: fontconfig reading its configuration and caches, then Qt
// listing the fonts into its font database and finding the fallback families
// of the dialog face. Both are kept for the whole process, so a helper thread
// does them: fontconfig's part while the application connects to the
// display, Qt's part while the first window is built. Qt's font database is
// guarded by a lock: a window that needs it before the helper is done waits.
//
// What the helper cannot do for the user-interface thread is load the face:
// Qt keeps its font engines in a cache of each thread, so the engine the
// helper loads to measure the face is its own, and the user-interface thread
// loads the face again when it first draws text (from font files already
// read, with the fonts already listed and the fallbacks already found). The
// program's own work all stays on the one user-interface thread.
//
// Where no thread can be started (the user's limit of processes reached, or
// the system's), each part is done at once on the calling thread instead: the
// start is slower, never stopped.

#include <QFont>
#include <functional>
#include <thread>

namespace shell {

class FontSetUp {
public:
    FontSetUp();  // begins it
    ~FontSetUp(); // waits for it, if finish() was not called
    FontSetUp(const FontSetUp&) = delete;
    FontSetUp& operator=(const FontSetUp&) = delete;

    // Once the application object exists: waits for fontconfig, then lets
    // Qt list the fonts and measure `face` on the helper thread, which finds
    // the face's fallbacks and reads its files.
    void prepare(const QFont& face);
    // Waits until it is done.
    void finish();

private:
    // Does `work` on the helper thread, or here when none can be started.
    void begin(std::function<void()> work);

    std::thread m_thread;
};

} // namespace shell
