#include "shell/fontsetup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace shell {

// fontconfig is thread-safe: the configuration made here becomes the current
// one, which Qt's font database then finds ready.
FontSetUp::FontSetUp() : m_thread([] { FcInit(); }) {}

FontSetUp::~FontSetUp() { finish(); }

void FontSetUp::prepare(const QFont& face) {
    finish();
    m_thread = std::thread([face] {
        QFontDatabase::families();
        QFontMetricsF(face).horizontalAdvance(QStringLiteral("0123456789 Time"));
    });
}

void FontSetUp::finish() {
    if (m_thread.joinable()) m_thread.join();
}

} // namespace shell
