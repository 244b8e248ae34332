#include "logbook/failure.h"

#include <utility>

namespace logbook {

Failure::Failure(int code, QString fileName, int field)
    : m_code(code), m_fileName(std::move(fileName)), m_field(field) {
    QString text = QStringLiteral("logbook failure %1").arg(code);
    if (!m_fileName.isEmpty()) text += QStringLiteral(" on \"%1\"").arg(m_fileName);
    if (field >= 0) text += QStringLiteral(" (text %1)").arg(field);
    m_what = text.toUtf8();
}

const char* Failure::what() const noexcept {
    return m_what.constData();
}

bool isClassicFileFailure(int code) {
    switch (code) {
    case BadHandle:
    case FileNotFound:
    case BadFileMode:
    case FileAlreadyOpen:
    case DeviceIO:
    case PastEnd:
    case BadFileName:
    case PathNotFound:
        return true;
    default:
        return false;
    }
}

} // namespace logbook
