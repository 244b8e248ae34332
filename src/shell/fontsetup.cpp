#include "shell/fontsetup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <system_error>

#include <fontconfig/fontconfig.h>

namespace shell {

// fontconfig is thread-safe: the configuration made here becomes the current
// one, which Qt's font database then finds ready.
FontSetUp::FontSetUp() {
    begin([] { FcInit(); });
}

FontSetUp::~FontSetUp() { finish(); }

void FontSetUp::prepare(const QFont& face) {
    finish();
    begin([face] {
        QFontDatabase::families();
        QFontMetricsF(face).horizontalAdvance(QStringLiteral("0123456789 Time"));
    });
}

void FontSetUp::begin(std::function<void()> work) {
    try {
        m_thread = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
}

void FontSetUp::finish() {
    if (m_thread.joinable()) m_thread.join();
}

} // namespace shell
