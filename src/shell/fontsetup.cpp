#include "shell/fontsetup.h"

#include <fontconfig/fontconfig.h>

namespace shell {

// fontconfig is thread-safe: the configuration made here becomes the current
// one, which Qt's font database then finds ready.
FontSetUp::FontSetUp() : m_thread([] { FcInit(); }) {}

FontSetUp::~FontSetUp() { finish(); }

void FontSetUp::finish() {
    if (m_thread.joinable()) m_thread.join();
}

} // namespace shell
