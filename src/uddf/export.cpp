/*
 * Turns the logbook's files into one UDDF document. The reading functions collect dives and the
 * diver's own files as lists of texts. Writer then puts out the diver, the sites and one
 * repetition group per dive through XmlOut, which builds the UTF-8 bytes and hands them to a
 * device. Values that parse as dates or numbers go into UDDF's own elements, while the raw texts
 * travel beside them as labelled paragraphs in the notes. For a file on disk the same path runs
 * into a temporary file, which replaces the target only once it is complete and synced.
 */
#include "uddf/export.h"

#include "uddf/convert.h"

#include "logbook/divefiles.h"
#include "logbook/diverfiles.h"
#include "logbook/fields.h"
#include "logbook/textfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ABISSOL_VERSION
// The fallback for a build that defines no version. It has to be a string literal, because
// Writer::write() passes it to QStringLiteral for the generator's version.
#define ABISSOL_VERSION "0"
#endif

namespace uddf {

namespace {

// The keys come in the order of allFields(). The labelled paragraphs pair key i with text i of a
// file, so this order must stay the order in which the texts are stored.
template <logbook::RecordField Field> QStringList keysOf() {
    QStringList keys;
    for (const Field f : logbook::allFields<Field>()) keys.append(logbook::key(f));
    return keys;
}

} // namespace

QStringList diveFieldKeys() { return keysOf<logbook::DiveField>(); }

// k counts from 0: the depth at minute 3 travels as mt(0), the one at minute 90 as mt(29).
QString cellKey(int k) { return QStringLiteral("mt(%1)").arg(k); }

QStringList personalKeys() { return keysOf<logbook::PersonalField>(); }

QStringList equipmentKeys() { return keysOf<logbook::EquipmentField>(); }

// ---- reading the logbook -------------------------------------------------------------------

namespace {

// A file's bytes, read as the program's reader reads: a regular file only (never waiting on a
// pipe that stands in its place), at most logbook::InFile::MaxBytes.
QByteArray readBytes(const QString& fileName) { return logbook::InFile(fileName).bytes(); }

QString failureText(const logbook::Failure& f) {
    return QStringLiteral("%1: %2").arg(logbook::shownName(f.fileName()),
                                        logbook::failureReason(f, logbook::Language::English));
}

} // namespace

// Takes off one ".dat" in upper or lower case, so "2023-11-01_0750.DAT" becomes "2023-11-01_0750",
// the form diveStem() reads. A name without that ending comes back unchanged.
QString diveNameOf(const QString& dataFile) {
    return dataFile.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ? dataFile.chopped(4) : dataFile;
}

// Reads a profile in one of two ways. A file that is a single line is first tried as a zoned print
// line, which gives back its exact cells. If it has more lines, or splitZonedLine() finds no
// thirty cells in it, the items are read one after the other instead. Bytes from the first 0x1A on
// are ignored in both ways, since that byte marks the end of the text.
QStringList cellsOfProfile(const QByteArray& fileBytes) {
    QByteArray bytes = fileBytes;
    const qsizetype eot = bytes.indexOf('\x1a');
    if (eot >= 0) bytes.truncate(eot);
    QByteArray line = bytes;
    // CR LF is tested before LF: taking off the LF alone would leave a CR, and the next test would
    // refuse the line. Just one line end goes, so a file ending in two of them still counts as
    // several lines.
    if (line.endsWith("\r\n"))
        line.chop(2);
    else if (line.endsWith('\n'))
        line.chop(1);
    if (!line.contains('\r') && !line.contains('\n'))
        if (auto cells = splitZonedLine(logbook::decode1252(line))) return *cells;

    QStringList cells;
    // Reads from the whole text up to the 0x1A, not from the copy that lost its line end. Items
    // past the thirtieth are left unread.
    logbook::InFile file = logbook::InFile::fromBytes(bytes);
    while (cells.size() < CellCount && !file.atEnd()) {
        try {
            cells.append(file.readItem().toText());
        } catch (const logbook::Failure&) {
            break; // only blanks and line ends remain
        }
    }
    return logbook::sized(cells, CellCount);
}

// Throws Unreadable when the data file does not hold exactly its number of texts, and lets a
// logbook::Failure from opening it pass to the caller. A profile that cannot be read is milder:
// the dive is kept with empty cells and a line goes to problems, which may be null.
LogbookDive readDive(const QString& dataFile, QStringList* problems) {
    LogbookDive dive;
    dive.dataFile = dataFile;
    {
        // Exactly eleven texts, or the dive is not exported: a text that ends in an undoubled
        // quote (as older files hold them) runs into the next one, and every later field would
        // land one place early.
        logbook::InFile file(dataFile);
        try {
            while (dive.fields.size() < logbook::DiveFieldCount) dive.fields.append(file.readItem().toText());
        } catch (const logbook::Failure&) {
            throw Unreadable{QStringLiteral("%1: only %2 of its %3 texts can be read")
                                 .arg(logbook::shownName(dataFile))
                                 .arg(dive.fields.size())
                                 .arg(logbook::DiveFieldCount)};
        }
        // One more read is expected to fail here. If it succeeds the file holds a further text,
        // and the fields already read cannot be trusted to stand in their places.
        bool more = true;
        try {
            (void)file.readItem();
        } catch (const logbook::Failure&) {
            more = false;
        }
        if (more)
            throw Unreadable{QStringLiteral("%1: more than its %2 texts")
                                 .arg(logbook::shownName(dataFile))
                                 .arg(logbook::DiveFieldCount)};
    }
    // The time the data file was changed stands in only for a date that neither its Date text
    // nor its name gives (asked by the bytes of its name, whatever they are).
    if (!logbookDate(logbook::text(dive.fields, logbook::DiveField::Date)) && !diveStem(diveNameOf(dataFile)))
        dive.modified = logbook::lastModified(dataFile);

    const QString profile = logbook::profileFileFor(dataFile);
    try {
        dive.cells = cellsOfProfile(readBytes(profile));
    } catch (const logbook::Failure& f) {
        // writeDive() then finds no depth in the cells and writes a profile of the surface point
        // alone, with a duration of 0.
        dive.cells = logbook::sized({}, CellCount);
        if (problems) problems->append(failureText(f) + QStringLiteral(" (empty profile)"));
    }
    return dive;
}

// One bad data file costs only its own dive: its reason goes to leftOut and the loop goes on. A
// dive in leftOut is missing from the result, while one named in problems is still there without
// its profile. Either list may be null.
QList<LogbookDive> readDives(QStringList* problems, QStringList* leftOut) {
    QList<LogbookDive> dives;
    const QStringList names = logbook::listFiles(logbook::DataFilePattern);
    dives.reserve(names.size());
    for (const QString& name : names) {
        try {
            dives.append(readDive(name, problems));
        } catch (const logbook::Failure& f) {
            if (leftOut) leftOut->append(failureText(f));
        } catch (const Unreadable& u) {
            if (leftOut) leftOut->append(u.what);
        }
    }
    return dives;
}

// A list left empty means that the file does not exist, which writeOwner() tells apart from a file
// whose texts are all empty: only the latter gets its labelled paragraphs. A file that exists but
// was read incompletely is still exported with what readPersonal() or readEquipment() returned.
DiverFiles readDiverFiles() {
    DiverFiles diver;
    bool complete = false;
    QStringList personal = logbook::readPersonal(&complete);
    if (complete || QFileInfo::exists(logbook::existingName(logbook::PersonalFile))) diver.personal = personal;
    QStringList equipment = logbook::readEquipment(&complete);
    if (complete || QFileInfo::exists(logbook::existingName(logbook::EquipmentFile))) diver.equipment = equipment;
    return diver;
}

// ---- writing UDDF --------------------------------------------------------------------------

namespace {

// XML written as QXmlStreamWriter writes it with auto-formatting and an indent of one blank
// (which this export wrote until it wrote the bytes itself, and which the export's bytes must
// stay): each element on a line of its own, a text inside its element's line, an element
// without content as <name/>, "<", ">", "&" and '"' as references (and in attribute values a
// tab, line feed and CR too). Straight into UTF-8, through a buffer handed to the device in
// large pieces. Every element is in the one default namespace, declared on the root element.
class XmlOut {
public:
    explicit XmlOut(QIODevice* device) : m_device(device) { m_out.reserve(FlushAt + 64 * 1024); }

    void writeStartDocument() { m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }
    void writeStartElement(const char* name) { open(name, false); }
    void writeEmptyElement(const char* name) { open(name, true); }
    // Must follow writeStartElement() or writeEmptyElement() directly. The start tag is still open
    // then, as its closing bracket is written only when the next content, element or end arrives.
    void writeAttribute(const char* name, QStringView value) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        escaped(value, Mode::Attribute);
        m_out += '"';
    }
    void writeCharacters(QStringView text) {
        finishStart(true);
        escaped(text, Mode::Characters);
    }
    // A logbook text as character data: a CR and the five bytes Windows-1252 leaves undefined
    // as character references (a CR written as it is would come back as a line feed, and the C1
    // controls are easy to lose in an editor), the controls XML cannot hold as the control
    // pictures toXmlSafe() gives. Nothing at all for an empty text.
    void writeLogbookText(QStringView text) {
        // Leaving before finishStart() keeps the start tag open, so that writeEndElement() can
        // still give the element its short empty form.
        if (text.isEmpty()) return;
        finishStart(true);
        escaped(text, Mode::LogbookText);
    }
    // Has three cases. A start tag with nothing inside is closed in its short form. After
    // characters the end tag follows on the same line. After a child element it gets a line of its
    // own, indented like its start tag. An empty element still pending as the last child is closed
    // and taken off the stack by finishStart() first, so the tag written afterwards is the
    // parent's.
    void writeEndElement() {
        if (m_tags.empty()) return;
        if (m_inStart && !m_inEmpty) { // nothing inside
            m_out += "/>";
            m_lastWasStart = m_inStart = false;
            m_tags.pop_back();
            return;
        }
        if (!finishStart(false) && !m_lastWasStart) indent(m_tags.size() - 1);
        if (m_tags.empty()) return;
        m_lastWasStart = false;
        m_out += "</";
        m_out += m_tags.back();
        m_out += '>';
        m_tags.pop_back();
        if (m_out.size() >= FlushAt) flush();
    }
    // Has to come last: the final flush hands over what is still in the buffer, and hasError()
    // knows about a refused write only after that.
    void writeEndDocument() {
        while (!m_tags.empty()) writeEndElement();
        m_out += '\n';
        flush();
    }
    bool hasError() const { return m_error; }

private:
    // The size is looked at only when an end tag is written, so a piece handed to the device can
    // be larger than this.
    static constexpr qsizetype FlushAt = 256 * 1024;

    // After an error nothing more reaches the device, but the buffer is still emptied, so the rest
    // of the document runs through without piling up in memory.
    void flush() {
        if (!m_error && !m_out.isEmpty() && m_device->write(m_out) != m_out.size()) m_error = true;
        m_out.clear();
    }
    void indent(std::size_t level) {
        m_out += '\n';
        m_out.append(qsizetype(level), ' ');
    }
    // Ends a start tag still open; true when characters came last.
    bool finishStart(bool contents) {
        const bool hadContents = m_contents;
        m_contents = contents;
        if (!m_inStart) return hadContents;
        if (m_inEmpty) {
            m_out += "/>";
            m_tags.pop_back();
            m_lastWasStart = false;
        } else {
            m_out += '>';
        }
        m_inStart = m_inEmpty = false;
        return hadContents;
    }
    // The element is pushed even when it is an empty one; finishStart() pops it again, so no
    // writeEndElement() belongs to a writeEmptyElement(). The first element opened is the root and
    // takes the namespace declaration.
    void open(const char* name, bool empty) {
        if (!finishStart(false)) indent(m_tags.size());
        m_out += '<';
        m_out += name;
        if (!m_rootWritten) {
            m_out += " xmlns=\"";
            m_out += Namespace.toUtf8();
            m_out += '"';
            m_rootWritten = true;
        }
        m_tags.push_back(name);
        m_inStart = m_lastWasStart = true;
        m_inEmpty = empty;
    }
    enum class Mode { Characters, Attribute, LogbookText };
    // Makes room for the worst case, writes through a raw pointer and cuts the array to what was
    // used. Each new escape must therefore stay within six bytes per UTF-16 unit, or the writing
    // runs past the end of the array.
    void escaped(QStringView text, Mode mode) {
        const bool attribute = mode == Mode::Attribute;
        // At most six bytes for one UTF-16 unit ("&quot;", "&#129;"; a character takes three).
        const qsizetype start = m_out.size();
        m_out.resize(start + 6 * text.size());
        char* out = m_out.data() + start;
        const auto put = [&out](const char* s, int n) {
            std::memcpy(out, s, std::size_t(n));
            out += n;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            switch (c) {
            case u'<': put("&lt;", 4); continue;
            case u'>': put("&gt;", 4); continue;
            case u'&': put("&amp;", 5); continue;
            case u'"': put("&quot;", 6); continue;
            // Tab, LF and CR are dealt with here and leave the loop turn, so the test for controls
            // below 0x20 further down does not see them.
            case u'\t':
                if (attribute)
                    put("&#9;", 4);
                else
                    *out++ = '\t';
                continue;
            case u'\n':
                if (attribute)
                    put("&#10;", 5);
                else
                    *out++ = '\n';
                continue;
            case u'\r':
                if (attribute || mode == Mode::LogbookText)
                    put("&#13;", 5);
                else
                    *out++ = '\r';
                continue;
            default: break;
            }
            // A control such as 0x07 becomes U+2407 and goes on to the encoding below, which
            // writes it as E2 90 87. The five undefined bytes are finished here as references of
            // exactly six characters, the length given to put().
            if (mode == Mode::LogbookText) {
                if (c < 0x20) {
                    c = 0x2400 + c;
                } else if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
                    put(c == 0x81   ? "&#129;"
                        : c == 0x8D ? "&#141;"
                        : c == 0x8F ? "&#143;"
                        : c == 0x90 ? "&#144;"
                                    : "&#157;",
                        6);
                    continue;
                }
            }
            // What XML cannot hold at all is left out (the texts come here made safe).
            if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
                m_error = true;
                continue;
            }
            // A surrogate pair is joined into one character and the index moves past its second
            // half: two units give four bytes. A surrogate without its partner becomes U+FFFD,
            // since UTF-8 has no form for it.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            else if (QChar::isSurrogate(c))
                c = 0xFFFD;
            if (c < 0x80) {
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        m_out.truncate(out - m_out.constData());
    }

    // Not owned; it must stay open for writing until writeEndDocument() has flushed.
    QIODevice* m_device;
    QByteArray m_out;
    // The open elements, outermost first. Only the pointers are kept, so names must outlive their
    // element, as string literals do.
    std::vector<const char*> m_tags;
    // m_inStart: a start tag still lacks its closing bracket. m_inEmpty: that tag belongs to an
    // empty element. m_lastWasStart: no element has ended since the last start. m_contents:
    // characters were the last thing written.
    bool m_inStart = false, m_inEmpty = false, m_lastWasStart = false, m_contents = false;
    bool m_rootWritten = false, m_error = false;
};

class Writer {
public:
    explicit Writer(QIODevice* device) : m_xml(device) {}

    // The sites are written before the dives because writeSites() returns the ids the dives link
    // to, one entry per dive in the same order, so siteIds[i] belongs to dives[i]. Groups and
    // dives are numbered from 1 by their place in the list.
    bool write(const QList<LogbookDive>& dives, const DiverFiles& diver) {
        m_xml.writeStartDocument();
        m_xml.writeStartElement("uddf");
        m_xml.writeAttribute("version", QStringLiteral("3.2.2"));

        m_xml.writeStartElement("generator");
        element("name", QStringLiteral("Abissol Book"));
        element("type", QStringLiteral("logbook"));
        element("version", QStringLiteral(ABISSOL_VERSION));
        m_xml.writeEndElement();

        writeOwner(diver);
        const QList<QString> siteIds = writeSites(dives);
        if (!dives.isEmpty()) {
            m_xml.writeStartElement("profiledata");
            for (qsizetype i = 0; i < dives.size(); ++i) {
                m_xml.writeStartElement("repetitiongroup");
                m_xml.writeAttribute("id", QStringLiteral("group%1").arg(i + 1));
                writeDive(dives[i], QStringLiteral("dive%1").arg(i + 1), siteIds[i]);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return !m_xml.hasError();
    }

private:
    void text(QStringView raw) { m_xml.writeLogbookText(raw); }

    void element(const char* name, QStringView content) {
        m_xml.writeStartElement(name);
        text(content);
        m_xml.writeEndElement();
    }

    void para(const QString& content) { element("para", content); }
    // A paragraph of the diver's own words. One that begins like a labelled paragraph gets a
    // zero width space in front, which no logbook text can hold and the import takes away
    // again: otherwise it would come back as the text or cell it seems to label.
    void plainPara(const QString& content) {
        para(content.startsWith(LabelPrefix) ? QChar(char16_t(0x200B)) + content : content);
    }
    // "Abissol Book key: value", written piece by piece.
    void labelled(const QString& key, const QString& value) {
        m_xml.writeStartElement("para");
        text(LabelPrefix);
        text(key);
        text(u": ");
        text(value);
        m_xml.writeEndElement();
    }

    void writeOwner(const DiverFiles& diver) {
        // Brought to full length so that the loops further down can index each field, even when a
        // file gave fewer texts or none. Whether a file was there at all is asked of diver itself,
        // not of these copies.
        const QStringList personal = logbook::sized(diver.personal, logbook::PersonalFieldCount);
        const QStringList equipment = logbook::sized(diver.equipment, logbook::EquipmentFieldCount);
        m_xml.writeStartElement("diver");
        m_xml.writeStartElement("owner");
        m_xml.writeAttribute("id", QStringLiteral("owner"));

        using enum logbook::PersonalField;
        using enum logbook::EquipmentField;
        const auto mine = [&personal](logbook::PersonalField f) { return logbook::text(personal, f); };
        const auto piece = [&equipment](logbook::EquipmentField f) { return logbook::text(equipment, f); };

        // One name field: the first word is the first name, the rest the last name.
        const QString name = mine(Name).trimmed();
        // "A B C" gives the first name "A" and the last name "B C". A single word is all first
        // name, and the last name is written empty.
        const qsizetype blank = name.indexOf(u' ');
        m_xml.writeStartElement("personal");
        element("firstname", blank < 0 ? name : name.left(blank));
        element("lastname", blank < 0 ? QString() : name.mid(blank + 1).trimmed());
        if (const auto born = logbookDate(mine(Born))) {
            m_xml.writeStartElement("birthdate");
            element("datetime", uddfDateTime(QDateTime(*born, QTime(0, 0))));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // personal

        // The schema's order of equipment pieces; the first stages are regulators too.
        struct Piece {
            const char* element;
            logbook::EquipmentField field;
            const char* id;
        };
        // A field added to EquipmentField also needs a row here, or the assertion below stops the
        // build. The ids must differ from each other and from the other ids of the document.
        static constexpr Piece Pieces[] = {
            {"buoyancycontroldevice", Jacket, "bcd"},
            {"divecomputer", Computer, "computer"},
            {"fins", Fins, "fins"},
            {"mask", Mask, "mask"},
            {"regulator", Regulator1, "regulator1"},
            {"regulator", Regulator2, "regulator2"},
            {"regulator", FirstStage1, "firststage1"},
            {"regulator", FirstStage2, "firststage2"},
            {"suit", Suit, "suit"},
        };
        static_assert(
            logbook::namesEachFieldOnce<logbook::EquipmentField>(Pieces, [](const Piece& p) { return p.field; }),
            "every piece of equipment goes to the schema's equipment");
        // Asked beforehand so that a diver without any equipment gets no empty equipment element.
        // The certifications are gathered first for the same reason.
        bool anyPiece = false;
        for (const Piece& p : Pieces) anyPiece = anyPiece || !piece(p.field).trimmed().isEmpty();
        if (anyPiece) {
            m_xml.writeStartElement("equipment");
            for (const Piece& p : Pieces) {
                if (piece(p.field).trimmed().isEmpty()) continue;
                m_xml.writeStartElement(p.element);
                m_xml.writeAttribute("id", QString::fromLatin1(p.id));
                element("name", piece(p.field));
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }

        QStringList certifications;
        for (const logbook::PersonalField f : logbook::Certifications)
            if (!mine(f).trimmed().isEmpty()) certifications.append(mine(f));
        if (!certifications.isEmpty()) {
            m_xml.writeStartElement("education");
            for (const QString& level : std::as_const(certifications)) {
                m_xml.writeStartElement("certification");
                element("level", level);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }

        if (!diver.personal.isEmpty() || !diver.equipment.isEmpty()) {
            // The readable paragraphs come first, the labelled ones after them. The labelled ones
            // repeat the texts in full, so a birth date that logbookDate() cannot read, or a name
            // with odd spacing, is still in the document as it was typed.
            m_xml.writeStartElement("notes");
            plainPara(mine(Notes));
            if (!mine(CityPhone).isEmpty()) plainPara(mine(CityPhone));
            if (!diver.personal.isEmpty())
                for (int i = 0; i < logbook::PersonalFieldCount; ++i) labelled(personalKeys()[i], personal[i]);
            if (!diver.equipment.isEmpty())
                for (int i = 0; i < logbook::EquipmentFieldCount; ++i) labelled(equipmentKeys()[i], equipment[i]);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // owner
        m_xml.writeEndElement(); // diver
    }

    // One site per distinct site and zone; the id of each dive's site (empty for none).
    QList<QString> writeSites(const QList<LogbookDive>& dives) {
        QList<QString> ids;
        ids.reserve(dives.size());
        QHash<QString, QString> known;
        bool open = false;
        for (const LogbookDive& dive : dives) {
            const QString site = logbook::text(dive.fields, logbook::DiveField::Site);
            const QString zone = logbook::text(dive.fields, logbook::DiveField::Zone);
            if (site.trimmed().isEmpty() && zone.trimmed().isEmpty()) {
                ids.append(QString());
                continue;
            }
            // The zero character keeps the two texts apart: without it site "ab" with zone "c" and
            // site "a" with zone "bc" would share one key. The texts are compared as typed, so a
            // difference in case or blanks makes another site.
            const QString key = site + QChar(0) + zone;
            auto it = known.constFind(key);
            if (it != known.cend()) {
                ids.append(*it);
                continue;
            }
            // Opened at the first real site, so that a logbook without any writes no empty
            // element.
            if (!open) {
                m_xml.writeStartElement("divesite");
                open = true;
            }
            // The number is taken before the insert, which makes the first site "site1", the
            // second "site2" and so on.
            const QString id = QStringLiteral("site%1").arg(known.size() + 1);
            known.insert(key, id);
            ids.append(id);
            m_xml.writeStartElement("site");
            m_xml.writeAttribute("id", id);
            element("name", site);
            if (!zone.trimmed().isEmpty()) {
                m_xml.writeStartElement("geography");
                element("location", zone);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        if (open) m_xml.writeEndElement();
        return ids;
    }

    void number(const char* name, double value) { element(name, uddfNumber(value)); }

    // Needs all the texts of the dive in dive.fields, as it indexes them by number; readDive()
    // ensures that. siteId is empty for a dive without a site, which then gets no link.
    void writeDive(const LogbookDive& dive, const QString& id, const QString& siteId) {
        using enum logbook::DiveField;
        const QStringList& f = dive.fields;
        const auto field = [&f](logbook::DiveField which) { return logbook::text(f, which); };
        m_xml.writeStartElement("dive");
        m_xml.writeAttribute("id", id);

        m_xml.writeStartElement("informationbeforedive");
        if (!siteId.isEmpty()) {
            m_xml.writeEmptyElement("link");
            m_xml.writeAttribute("ref", siteId);
        }
        element("datetime", uddfDateTime(exportedDateTime(dive)));
        m_xml.writeEndElement();

        // A start of "200" bar is written as 20000000 pascal. The end pressure is written only
        // along with a start pressure; alone, it travels just in its labelled paragraph.
        if (const auto begin = fieldNumber(field(PressureStart))) {
            m_xml.writeStartElement("tankdata");
            number("tankpressurebegin", pascalFromBar(*begin));
            if (const auto end = fieldNumber(field(PressureEnd))) number("tankpressureend", pascalFromBar(*end));
            m_xml.writeEndElement();
        }

        const QList<Sample> samples = samplesFromCells(dive.cells);
        m_xml.writeStartElement("samples");
        for (const Sample& s : samples) {
            m_xml.writeStartElement("waypoint");
            number("depth", s.metres);
            number("divetime", s.seconds);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();

        m_xml.writeStartElement("informationafterdive");
        if (const auto t = fieldNumber(field(Temperature))) number("lowesttemperature", kelvinFromCelsius(*t));
        // The depth typed by the diver wins over the profile. Only when that text is no number
        // does the deepest waypoint count, and a dive with neither gets 0.
        const auto deepest = fieldNumber(field(MaxDepth));
        number("greatestdepth", deepest ? *deepest : qMax(0.0, greatestDepth(samples).value_or(0)));
        if (const auto v = fieldNumber(field(Visibility))) number("visibility", *v);
        m_xml.writeStartElement("notes");
        plainPara(field(Comment));
        const QStringList keys = diveFieldKeys();
        // The texts go out as typed, whatever the elements above made of them. A temperature such
        // as "18 C" is no number and gives no lowesttemperature, so it is found only here.
        for (int i = 0; i < logbook::DiveFieldCount; ++i) labelled(keys[i], f[i]);
        // Empty cells are skipped. A cell with a text that is no depth gave no waypoint but is
        // still kept here under its key.
        for (int k = 0; k < CellCount && k < dive.cells.size(); ++k)
            if (!dive.cells[k].isEmpty()) labelled(cellKey(k), dive.cells[k]);
        m_xml.writeEndElement();
        // last() needs at least one sample, which samplesFromCells() ensures with its point at 0
        // s. If cell 9 is the last to hold a depth, the duration is 180 * 10 = 1800 seconds.
        number("diveduration", samples.last().seconds);
        m_xml.writeEndElement(); // informationafterdive

        m_xml.writeEndElement(); // dive
    }

    XmlOut m_xml;
};

} // namespace

// The name supplies the time of day as long as it does not contradict the Date text. "12/07/2024"
// with the name "2024-07-12_0930" gives 09:30 on that day; with "2024-07-13_0930" the typed date
// wins and the time is midnight. The file's time comes next, and the first day of 1970 stands in
// when there is nothing else.
QDateTime exportedDateTime(const LogbookDive& dive) {
    const std::optional<QDate> date = logbookDate(logbook::text(dive.fields, logbook::DiveField::Date));
    const std::optional<DiveStem> stem = diveStem(diveNameOf(dive.dataFile));
    if (stem && (!date || stem->when.date() == *date)) return stem->when;
    if (date) return QDateTime(*date, QTime(0, 0), Qt::UTC);
    if (dive.modified.isValid()) return dive.modified;
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
}

// Dives of the same stem are put in order of their suffix, but only among the places they already
// hold; all others stay where they are. With suffixes 1, 10, 2 at places 3, 4, 5, as sorting by
// name leaves them, those places end up with 1, 2, 10.
QList<LogbookDive> inImportOrder(QList<LogbookDive> dives) {
    // The places of each stem's dives in the list, and its dives by suffix.
    QHash<QString, QList<qsizetype>> places;
    for (qsizetype i = 0; i < dives.size(); ++i)
        if (const auto stem = diveStem(diveNameOf(dives[i].dataFile))) places[stem->stem].append(i);
    for (const QList<qsizetype>& at : std::as_const(places)) {
        if (at.size() < 2) continue;
        QList<std::pair<int, qsizetype>> bySuffix; // suffix, place
        for (const qsizetype i : at) bySuffix.append({diveStem(diveNameOf(dives[i].dataFile))->suffix, i});
        std::stable_sort(bySuffix.begin(), bySuffix.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<LogbookDive> group;
        // The whole group is moved out before anything is moved back; writing straight into the
        // places would overwrite dives not yet taken.
        for (const auto& [suffix, i] : std::as_const(bySuffix)) group.append(std::move(dives[i]));
        for (qsizetype k = 0; k < at.size(); ++k) dives[at[k]] = std::move(group[k]);
    }
    return dives;
}

// False when the device took fewer bytes than it was handed or a text held a character XML cannot
// carry. A device with a buffer of its own may still hold bytes after this returns.
bool writeUddf(QIODevice* device, const QList<LogbookDive>& dives, const DiverFiles& diver) {
    Writer writer(device);
    return writer.write(inImportOrder(dives), diver);
}

QByteArray toUddf(const QList<LogbookDive>& dives, const DiverFiles& diver) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeUddf(&buffer, dives, diver);
    return bytes;
}

namespace {

// The system's refusal in words: the logbook's own where it has them, else the system's.
QString reasonFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return logbook::failureReason(logbook::DiskFull, logbook::Language::English);
    case EACCES:
    case EPERM:
    case EROFS: return logbook::failureReason(logbook::PermissionDenied, logbook::Language::English);
    case EIO: return logbook::failureReason(logbook::DeviceIO, logbook::Language::English);
    case ENOENT:
    case ENOTDIR: return logbook::failureReason(logbook::PathNotFound, logbook::Language::English);
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Writes to a descriptor through a buffer and keeps the error of the first write that fails.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error() const { return m_error; }
    bool flushAll() {
        if (m_error) return false;
        qsizetype done = 0;
        while (done < m_buffer.size()) {
            const ssize_t w = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
            // A call interrupted by a signal is repeated, and a short write goes on from where it
            // stopped. A write that takes nothing counts as an I/O error, or the loop would not
            // end.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                m_error = w < 0 ? errno : EIO;
                return false;
            }
            done += w;
        }
        m_buffer.clear();
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_error) return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= 256 * 1024 && !flushAll()) return -1;
        return size;
    }

private:
    int m_fd;
    int m_error = 0;
    QByteArray m_buffer;
};

} // namespace

// Returns nothing on success. The document is written to a new file beside the target, synced,
// given its permissions and renamed over the target, so a failure up to and including the rename
// leaves the old file as it was and removes the temporary one.
std::optional<WriteFailure> writeUddfFile(const QString& fileName, const QList<LogbookDive>& dives,
                                          const DiverFiles& diver) {
    // A link is written through: the file it leads to is replaced, the link stays.
    QString target = fileName;
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops) target = QFileInfo(target).symLinkTarget();
    const QByteArray native = QFile::encodeName(target);
    const QString folder = QFileInfo(target).absolutePath();

    struct stat old;
    const bool existed = ::stat(native.constData(), &old) == 0;
    mode_t mode = 0;
    if (existed) {
        // A replaced file keeps its permission bits. A new one gets what the umask allows, for
        // example 0644 with a umask of 022. The umask can only be read by setting it, hence the
        // two calls, and for that moment it is 0 for the whole process.
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The temporary file lies in the target's folder because rename() cannot cross file
        // systems. O_EXCL refuses a name already taken and the loop tries another number; any
        // other error ends it at once. Mode 0600 keeps the unfinished file private to its owner.
        temporary =
            native + '.' + QByteArray::number(QRandomGenerator::global()->bounded(1000000)).rightJustified(6, '0');
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return WriteFailure{fileName, reasonFor(errno)};

    int error = 0;
    {
        DescriptorDevice device(fd);
        writeUddf(&device, dives, diver);
        if (!device.flushAll()) error = device.error() ? device.error() : EIO;
    }
    // A file system that allocates late (or a quota) refuses at the sync, not at the write.
    if (!error && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    // Each step runs only if all before it succeeded, and error keeps the first reason. The
    // descriptor is closed in any case, and a failing close counts too, as some file systems
    // report a lost write only there.
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.constData(), native.constData()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return WriteFailure{fileName, reasonFor(error)};
    }
    // The rename is an entry in the folder, so the folder is synced as well to make it last
    // through a crash. The new file is already in place by now, even when this reports a failure.
    // A folder that cannot be opened for reading is passed over.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
        // Taken before close(), which may change errno.
        const int syncError = errno;
        ::close(dir);
        if (!synced) return WriteFailure{fileName, reasonFor(syncError)};
    }
    return std::nullopt;
}

} // namespace uddf
