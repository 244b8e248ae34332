/*
 * Converts pictures to and from a stored form: a 12-byte header, then rows of 32-bit pixels
 * without gaps. Reading checks the resource step by step, then wraps its bytes in a QImage without
 * copying them. A failed check gives a null image.
 */
#include "ui/picture.h"

#include <QResource>
#include <QtEndian>

#include <cstring>

namespace ui {

namespace {

constexpr char Magic[4] = {'A', 'B', 'P', '1'};
constexpr qsizetype HeaderSize = 12; // magic, width, height (little-endian 32-bit)

} // namespace

QByteArray encodePicture(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray out(HeaderSize, '\0');
    std::memcpy(out.data(), Magic, sizeof Magic);
    qToLittleEndian<quint32>(quint32(image.width()), out.data() + 4);
    qToLittleEndian<quint32>(quint32(image.height()), out.data() + 8);
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return out;
}

QImage prerenderedPicture(const QString& svg) {
    static const QString From = QStringLiteral(":/images/"), To = QStringLiteral(":/prerendered/");
    if (!svg.startsWith(From) || !svg.endsWith(QLatin1String(".svg"))) return {};
    // The 4 is the length of ".svg": ":/images/boat.svg" has 17 characters, so 17 - 9 - 4 leaves
    // "boat" and the result is ":/prerendered/boat.img".
    return storedPicture(To + svg.mid(From.size(), svg.size() - From.size() - 4) + QStringLiteral(".img"));
}

QImage storedPicture(const QString& name) {
    const QResource resource(name);
    // Stored uncompressed: the pixels are used where they lie.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return {};
    const uchar* data = resource.data();
    const qint64 size = resource.size();
    // The length is tested before the magic and the two sizes are read, so a short resource is not
    // read past its end.
    if (!data || size < HeaderSize || std::memcmp(data, Magic, sizeof Magic) != 0) return {};
    const quint32 width = qFromLittleEndian<quint32>(data + 4), height = qFromLittleEndian<quint32>(data + 8);
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || qint64(width) * height * 4 != size - HeaderSize)
        return {};
    // Pixels are 32-bit words in the machine's order, as the build wrote them.
    if (reinterpret_cast<quintptr>(data + HeaderSize) % 4 != 0) return {};
    // The image borrows the resource's memory, which must stay registered while the image or a
    // shallow copy of it lives. Passing const data makes QImage copy the pixels before any write.
    return QImage(data + HeaderSize, int(width), int(height), int(width) * 4, QImage::Format_ARGB32_Premultiplied);
}

} // namespace ui
