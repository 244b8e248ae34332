/*
 * Makes the inputs that strain a UDDF import, such as huge, deeply nested or absurd documents and
 * paths that are no regular file, and checks what an accepted one wrote. fixtures() pairs each
 * builder with the expected message or with a check, and make() turns one row into something on
 * disk and the argument to pass. The checks read the dive files of the current folder, so the
 * import must have run there, in a folder without other dives. A check returns an empty text when
 * content is as expected, else what was wrong.
 */
#include "hostilefiles.h"

#include "logbook/divefiles.h"
#include "logbook/textfile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

namespace {

const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.2\">\n";

// A document of one dive whose elements are `inside`.
QByteArray oneDive(const QByteArray& inside, const QByteArray& doctype = {}) {
    QByteArray head = Head;
    if (!doctype.isEmpty()) head.replace("<uddf ", doctype + "\n<uddf ");
    return head + "<profiledata><repetitiongroup id=\"g\"><dive id=\"d\">\n" + inside +
           "\n</dive></repetitiongroup></profiledata></uddf>\n";
}

const QByteArray Date = "<informationbeforedive><datetime>2024-07-12T10:30:00</datetime></informationbeforedive>";

// Both values are texts, so that forms such as 9e18 or -1e308 reach the document exactly as
// written.
QByteArray waypoint(const QByteArray& seconds, const QByteArray& metres) {
    return "<waypoint><depth>" + metres + "</depth><divetime>" + seconds + "</divetime></waypoint>";
}

QByteArray nested() {
    constexpr int Levels = 60000;
    return Head + QByteArray("<a>").repeated(Levels) + QByteArray("</a>").repeated(Levels) + "</uddf>\n";
}

// About 300 KB of references stand for 100,000 x 4,000 = 400 million characters, all in one
// paragraph.
QByteArray entityReferences() {
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes><para>" +
                       QByteArray("&e;").repeated(100000) + "</para></notes></informationafterdive>",
                   "<!DOCTYPE uddf [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>");
}

// The same 400 million characters as entityReferences(), but no paragraph holds more than 4,000 of
// them. A limit on the length of a single text would not notice; the sum over the document has to
// be counted.
QByteArray entityReferencesApart() {
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes>" +
                       QByteArray("<para>&e;</para>").repeated(100000) + "</notes></informationafterdive>",
                   "<!DOCTYPE uddf [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>");
}

// Each entity is ten of the one before: a0 is 2 characters, a1 is 20, and a11 is 2 x 10^11. The
// document itself stays under 1 KB, with a single reference in its text.
QByteArray billionLaughs() {
    QByteArray doctype = "<!DOCTYPE uddf [<!ENTITY a0 \"ha\">";
    for (int i = 1; i < 12; ++i) {
        const QByteArray prev = "&a" + QByteArray::number(i - 1) + ";";
        doctype += "<!ENTITY a" + QByteArray::number(i) + " \"" + prev.repeated(10) + "\">";
    }
    doctype += "]>";
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes><para>&a11;"
                          "</para></notes></informationafterdive>",
                   doctype);
}

// No reference appears in the dive itself: the default of attribute x holds 1,000 of them, 4
// million characters, and each of the 1,000 empty waypoints would receive it, 4 x 10^9 in all.
QByteArray attributeDefaults() {
    return oneDive(Date + QByteArray("<samples>") + QByteArray("<waypoint/>").repeated(1000) + "</samples>",
                   "<!DOCTYPE uddf [<!ENTITY e \"" + QByteArray(4000, 'a') + "\"><!ATTLIST waypoint x CDATA \"" +
                       QByteArray("&e;").repeated(1000) + "\">]>");
}

// Each use of p declares x again. The expansion is small, so the refusal expected here is for the
// kind of declaration and not for size.
QByteArray parameterEntities() {
    return oneDive(Date, "<!DOCTYPE uddf [<!ENTITY % p \"<!ENTITY x 'y'>\">" + QByteArray("%p;").repeated(1000) + "]>");
}

// `bytes` is the length of the paragraph's text; the document is a little longer.
QByteArray paragraph(qsizetype bytes) {
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes><para>" +
                   QByteArray(bytes, 'x') + "</para></notes></informationafterdive>");
}

// 20 << 20 is 20,971,520 bytes, above the 16 MiB (16,777,216) that one text may have.
QByteArray paragraph20() { return paragraph(20 << 20); }

// 15 << 20 is 15,728,640 bytes, just within the limit, so this one must come through whole.
QByteArray paragraph15() { return paragraph(15 << 20); }

QByteArray cdata20() {
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes><para><![CDATA[" +
                   QByteArray(20 << 20, 'x') + "]]></para></notes></informationafterdive>");
}

QByteArray instruction20() { return Head + "<?pi " + QByteArray(20 << 20, 'x') + "?></uddf>\n"; }

// 15 << 19 repeats of two bytes make 15 MiB. The space after each hyphen matters: XML forbids two
// hyphens in a row inside a comment, and the last space keeps the text apart from the closing
// mark.
QByteArray comment15() { return oneDive(Date + "<!--" + QByteArray("- ").repeated(15 << 19) + "-->"); }

// Each paragraph is within the limit for one text, but together they make a comment of 20 MiB,
// which has to be cut; checkTwoParagraphs() looks at the cut.
QByteArray twoParagraphs10() {
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes><para>" +
                   QByteArray(10 << 20, 'x') + "</para><para>" + QByteArray(10 << 20, 'y') +
                   "</para></notes></informationafterdive>");
}

// The encoding named in the XML declaration has to change along with the bytes, or the two would
// contradict each other; the byte order mark tells which byte comes first. The paragraph is still
// 20 Mi characters but now 40 MiB of file.
QByteArray paragraph20Utf16() {
    const QString text = QString::fromUtf8(paragraph20()).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// The long value is an attribute, so the limit must hold within a start tag as well as in text.
QByteArray attribute20() {
    return Head + "<profiledata><repetitiongroup id=\"" + QByteArray(20 << 20, 'g') +
           "\"></repetitiongroup></profiledata></uddf>\n";
}

// 10 << 20 repeats of two bytes make 20 MiB; hyphen and space alternate as in comment15().
QByteArray comment20() { return Head + "<!--" + QByteArray("- ").repeated(10 << 20) + "-->" + "</uddf>\n"; }

// Own labels of 7 MB each for the comment and the site, and the comment once more as plain
// text: the data file would hold 14 MB of texts, within what the reader takes, and 21 MB of notes.
QByteArray ownLongTexts() {
    QByteArray notes = "<para>" + QByteArray(7 << 20, 'c') + "</para>";
    const char* keys[] = {"locim", "zonim", "datim", "marim", "visim", "temim",
                          "arini", "arifi", "maxim", "sosim", "consim"};
    for (const char* key : keys) {
        // The two long labels use different letters, so that checkOwnLongTexts() can tell the site
        // from the comment. The other nine get a short value, so that the set of labels is
        // complete.
        QByteArray value = QByteArray(key) == "consim"  ? QByteArray(7 << 20, 'c')
                           : QByteArray(key) == "locim" ? QByteArray(7 << 20, 's')
                                                        : QByteArray("1");
        notes += "<para>Abissol Book " + QByteArray(key) + ": " + value + "</para>";
    }
    return oneDive(Date + "<informationafterdive><greatestdepth>10</greatestdepth><notes>" + notes +
                   "</notes></informationafterdive>");
}

QByteArray manyWaypoints() {
    QByteArray samples = "<samples>";
    // A waypoint takes at most 63 bytes here, so a million fit in the reserved 80 MiB without the
    // array growing on the way.
    samples.reserve(80 << 20);
    // The times run from 0 to 5399 s and start over, so each second comes back many times, mostly
    // with another depth: 180 s is first 15 m (i = 180), then 11 m (i = 5580).
    // checkManyWaypoints() expects the first.
    for (int i = 0; i < 1000000; ++i) samples += waypoint(QByteArray::number(i % 5400), QByteArray::number(10 + i % 7));
    samples += "</samples>";
    return oneDive(Date + samples);
}

// 9e18 seconds still fits a signed 64-bit integer, but not once multiplied by 1,000. The waypoint
// also stands before the one at 1200 s, out of time order. checkTriangle() expects the dive as if
// it were absent.
QByteArray farWaypoint() {
    return oneDive(Date + "<samples>" + waypoint("0", "0") + waypoint("600", "12") + waypoint("9e18", "12") +
                   waypoint("1200", "0") + "</samples>");
}

// Either 1e308 is a finite double, yet the difference between the two overflows to infinity, which
// would spoil an interpolation between them. The three absurd depths must leave the same profile
// as farWaypoint().
QByteArray hugeDepths() {
    return oneDive(Date + "<samples>" + waypoint("0", "0") + waypoint("300", "1e308") + waypoint("400", "-1e308") +
                   waypoint("600", "12") + waypoint("700", "-100000") + waypoint("1200", "0") + "</samples>");
}

// The samples are ordinary and reach 12 m, so a sound greatest depth can still be had from them
// when the stated -100000 is refused.
QByteArray absurdValues() {
    return oneDive(
        Date +
        "<tankdata><tankpressurebegin>1e30</tankpressurebegin><tankpressureend>-5</tankpressureend></tankdata>"
        "<samples>" +
        waypoint("0", "0") + waypoint("600", "12") + waypoint("1200", "0") +
        "</samples>"
        "<informationafterdive><greatestdepth>-100000</greatestdepth><lowesttemperature>1e308"
        "</lowesttemperature><visibility>NaN</visibility></informationafterdive>");
}

// Without a date the dives have nothing to be named after, so 40,000 of them compete for one base
// name and need numbers to stay apart.
QByteArray undatedDives() {
    QByteArray dives;
    for (int i = 0; i < 40000; ++i)
        dives += "<dive id=\"d" + QByteArray::number(i) + "\"><samples>" + waypoint("0", "0") +
                 waypoint("180", QByteArray::number(i % 40)) + "</samples></dive>\n";
    return Head + "<profiledata><repetitiongroup id=\"g\">\n" + dives + "</repetitiongroup></profiledata></uddf>\n";
}

QByteArray manySites(int count) {
    QByteArray sites = "<divesite>\n";
    for (int i = 0; i < count; ++i)
        sites += "<site id=\"s" + QByteArray::number(i) + "\"><name>Sito " + QByteArray::number(i) + "</name></site>\n";
    sites += "</divesite>\n";
    QByteArray doc = oneDive(Date + "<informationbeforedive><link ref=\"s" + QByteArray::number(count - 1) +
                             "\"/></informationbeforedive>");
    return doc.replace("<profiledata>", sites + "<profiledata>");
}

// Exactly the number of sites allowed, so it is accepted.
QByteArray sites100000() { return manySites(100000); }

QByteArray sites400000() { return manySites(400000); }

// There are more sites here than the 100,000 allowed, but the nesting limit of 256 is passed long
// before that count, so the message expected is the one about depth.
QByteArray nestedSites() {
    constexpr int Levels = 400000;
    return Head + "<divesite>" + QByteArray("<site id=\"s\">").repeated(Levels) +
           QByteArray("</site>").repeated(Levels) + "</divesite></uddf>\n";
}

// None of the million links leads to a site. They share one element with the date, which must
// still be read, as checkNoSite() verifies.
QByteArray manyLinks() {
    return oneDive("<informationbeforedive><datetime>2024-07-12T10:30:00</datetime>" +
                   QByteArray("<link ref=\"nowhere\"/>").repeated(1000000) + "</informationbeforedive>");
}

// ---- what an imported fixture must have written --------------------------------------------

// The one dive's texts and cells, read as the viewer reads them; empty when it does not load.
struct Loaded {
    QStringList fields, cells;
    // Empty when the dive loaded; the checks look at it before they trust the other two lists.
    QString problem;
};

// Works on the current folder and needs exactly one data file there; with none or several, the
// count becomes the problem.
Loaded loadOnly() {
    Loaded l;
    const QStringList dats = logbook::listFiles(logbook::DataFilePattern);
    if (dats.size() != 1) {
        l.problem = QStringLiteral("%1 dives").arg(dats.size());
        return l;
    }
    try {
        l.fields = logbook::readDiveData(dats.first());
        logbook::InFile profile(logbook::profileNameFor(dats.first()));
        while (!profile.atEnd()) {
            try {
                // An item that cannot be read ends the cells without becoming a problem, so a
                // check that compares them sees a shorter list. A failure to read the data file or
                // open the profile goes to the outer handler instead.
                l.cells.append(profile.readItem().toText());
            } catch (const logbook::Failure&) {
                break;
            }
        }
    } catch (const logbook::Failure& f) {
        l.problem = QString::fromUtf8(f.what());
    }
    return l;
}

// An empty result means success, as with Loaded::problem, so a check can return either one
// directly.
QString expect(bool ok, const QString& what) { return ok ? QString() : what; }

QString checkParagraph15() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // Field 10 is the dive's comment and field 0 its site, the places of consim and locim in the
    // list of ownLongTexts().
    return expect(l.fields.value(10) == QString(15 << 20, u'x'), QStringLiteral("the comment is not the paragraph"));
}

QString checkTwoParagraphs() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    const QString c = l.fields.value(10);
    // The first paragraph must be whole, followed by one space and the start of the second. Uncut,
    // the text would be 20 Mi characters and one; the accepted range of 15 to 16 Mi leaves the
    // exact place of the cut open.
    return expect(c.startsWith(QString(10 << 20, u'x') + u' ' + u'y') && c.size() < (16 << 20) && c.size() > (15 << 20),
                  QStringLiteral("the comment is not cut to fit (%1 characters)").arg(c.size()));
}

QString checkOwnLongTexts() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // Whole texts are compared, so a cut or a mix-up of the two labels fails, as would the
    // comment's plain copy being added to it.
    return expect(l.fields.value(0) == QString(7 << 20, u's') && l.fields.value(10) == QString(7 << 20, u'c'),
                  QStringLiteral("the own texts did not come back whole"));
}

QString checkManyWaypoints() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // The first waypoint written at each cell's time; none is as late as minute 90.
    QStringList cells;
    // Cells are 180 s apart, starting at 180 s. There waypoint number 180 gives 10 + 180 % 7 = 15,
    // and at 360 s it is 10 + 360 % 7 = 13. One cell fewer than ProfileCellCount is expected,
    // because the last has no waypoint that late.
    for (int k = 0; k + 1 < logbook::ProfileCellCount; ++k) cells.append(QString::number(10 + (180 * (k + 1)) % 7));
    return expect(l.cells == cells, QStringLiteral("cells ") + l.cells.join(u' '));
}

// (0 s, 0 m), (600 s, 12 m), (1200 s, 0 m) and nothing else.
QString checkTriangle() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // Depth at each multiple of 180 s by straight lines: 12 x 180 / 600 = 3.6 going down, and 12 x
    // (1200 - 720) / 600 = 9.6 coming up. The next cell, at 1260 s, is past the end of the dive,
    // so there are six.
    const QStringList cells{"3.6", "7.2", "10.8", "9.6", "6", "2.4"};
    if (l.cells != cells) return QStringLiteral("cells ") + l.cells.join(u' ');
    // The waypoints left out must not leave a remark in the comment either.
    return expect(l.fields.value(10).isEmpty(), QStringLiteral("comment: ") + l.fields.value(10));
}

QString checkAbsurdValues() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // The absurd values leave empty fields rather than clamped ones; the 12.0 is the depth of the
    // deepest waypoint, not the greatest depth the document states.
    const QStringList expected{"", "", "12/07/2024", "", "", "", "", "", "12.0", "N", ""};
    return expect(l.fields == expected, QStringLiteral("fields ") + l.fields.join(u'|'));
}

// The first dive has the bare name and numbering starts at 2, so the last of 40,000 ends in
// _40000. With the count already checked, looking at the first two and the last shows that the
// numbering has no gap at its ends.
QString checkUndated() {
    const QStringList dats = logbook::listFiles(logbook::DataFilePattern);
    if (dats.size() != 40000) return QStringLiteral("%1 dives").arg(dats.size());
    for (const QString& name :
         {QStringLiteral("immersione.dat"), QStringLiteral("immersione_2.dat"), QStringLiteral("immersione_40000.dat")})
        if (!QFile::exists(name) || !QFile::exists(logbook::profileNameFor(name)))
            return name + QStringLiteral(" missing");
    return {};
}

QString checkManySites() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // The last of the 100,000 sites, the one the dive links to; numbering starts at 0.
    return expect(l.fields.value(0) == QStringLiteral("Sito 99999"), QStringLiteral("site ") + l.fields.value(0));
}

QString checkNoSite() {
    const Loaded l = loadOnly();
    if (!l.problem.isEmpty()) return l.problem;
    // The date is checked too, so that a dive which lost all its details does not pass for one
    // that merely has no site.
    return expect(l.fields.value(0).isEmpty() && l.fields.value(2) == QStringLiteral("12/07/2024"),
                  QStringLiteral("fields ") + l.fields.join(u'|'));
}

} // namespace

// An ordinary document of two dives. Their dates in 2001 differ from the 2024 date of the strained
// documents, and their depths, 10 and 20 m, from each other, so a test can tell which dives came
// from here.
QByteArray goodFile() {
    return Head +
           "<profiledata><repetitiongroup id=\"g\">"
           "<dive id=\"a\"><informationbeforedive><datetime>2001-02-03T04:05:00</datetime>"
           "</informationbeforedive><samples>" +
           waypoint("0", "0") + waypoint("600", "10") + waypoint("1200", "0") +
           "</samples></dive>"
           "<dive id=\"b\"><informationbeforedive><datetime>2001-02-04T04:05:00</datetime>"
           "</informationbeforedive><samples>" +
           waypoint("0", "0") + waypoint("600", "20") + waypoint("1200", "0") +
           "</samples></dive></repetitiongroup></profiledata></uddf>\n";
}

// The builders are listed by name and run only when make() calls them, so making this list builds
// no large document. In a refused row of Kind::Bytes, the number after the message is the line
// where the trouble stands: 4 for the long paragraph, 5 when a document type precedes the dive.
// Changing a line break in a builder therefore means changing its row.
const QList<Fixture>& fixtures() {
    static const QList<Fixture> Fixtures = {
        {QStringLiteral("60,000 nested elements"), Kind::Bytes, nested, 1,
         QStringLiteral("elements nested more than 256 deep"), 3, 0},
        {QStringLiteral("an entity of 4,000 characters referenced 100,000 times"), Kind::Bytes, entityReferences, 1,
         QStringLiteral("entity references that add more than 8 MiB"), 5, 0},
        {QStringLiteral("100,000 paragraphs of a 4,000-character entity"), Kind::Bytes, entityReferencesApart, 1,
         QStringLiteral("entity references that add more than 8 MiB"), 5, 0},
        {QStringLiteral("entities within entities (a billion laughs)"), Kind::Bytes, billionLaughs, 1,
         QStringLiteral("entity references that add more than 8 MiB"), 5, 0},
        {QStringLiteral("attribute defaults full of entities"), Kind::Bytes, attributeDefaults, 1,
         QStringLiteral("a document type with attribute defaults"), 2, 0},
        {QStringLiteral("a parameter entity used 1,000 times"), Kind::Bytes, parameterEntities, 1,
         QStringLiteral("a document type with attribute defaults or parameter entities"), 2, 0},
        {QStringLiteral("/dev/zero"), Kind::Device, nullptr, 1, QStringLiteral("not a regular file (a device)"), 0, 0},
        {QStringLiteral("a pipe fed without end"), Kind::FedPipe, nullptr, 1,
         QStringLiteral("not a regular file (a pipe)"), 0, 0},
        {QStringLiteral("a FIFO with no writer"), Kind::Fifo, nullptr, 1, QStringLiteral("not a regular file (a pipe)"),
         0, 0},
        {QStringLiteral("a folder"), Kind::Folder, nullptr, 1, QStringLiteral("not a regular file (a folder)"), 0, 0},
        {QStringLiteral("a 5 GiB file"), Kind::Sparse, nullptr, 1,
         QStringLiteral("larger than the 4 GiB an import reads"), 0, 0},
        {QStringLiteral("a 20 MB paragraph"), Kind::Bytes, paragraph20, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 4, 0},
        {QStringLiteral("a 20 MB paragraph in UTF-16"), Kind::Bytes, paragraph20Utf16, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 4, 0},
        {QStringLiteral("a 20 MB attribute"), Kind::Bytes, attribute20, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 3, 0},
        {QStringLiteral("a 20 MB comment"), Kind::Bytes, comment20, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 3, 0},
        {QStringLiteral("a 20 MB CDATA section"), Kind::Bytes, cdata20, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 4, 0},
        {QStringLiteral("a 20 MB processing instruction"), Kind::Bytes, instruction20, 1,
         QStringLiteral("a text or tag longer than 16 MiB"), 3, 0},
        {QStringLiteral("400,000 nested sites"), Kind::Bytes, nestedSites, 1,
         QStringLiteral("elements nested more than 256 deep"), 3, 0},
        {QStringLiteral("a 15 MB paragraph"), Kind::Bytes, paragraph15, 0, {}, 0, 1, checkParagraph15},
        {QStringLiteral("a 15 MB comment in a dive"), Kind::Bytes, comment15, 0, {}, 0, 1, nullptr},
        {QStringLiteral("two 10 MB paragraphs"), Kind::Bytes, twoParagraphs10, 0, {}, 0, 1, checkTwoParagraphs},
        {QStringLiteral("own texts of 7 MB, 21 MB of notes"),
         Kind::Bytes,
         ownLongTexts,
         0,
         {},
         0,
         1,
         checkOwnLongTexts},
        {QStringLiteral("1,000,000 waypoints"), Kind::Bytes, manyWaypoints, 0, {}, 0, 1, checkManyWaypoints},
        {QStringLiteral("a waypoint at 9e18 s"), Kind::Bytes, farWaypoint, 0, {}, 0, 1, checkTriangle},
        {QStringLiteral("depths of +-1e308 and -100,000 m"), Kind::Bytes, hugeDepths, 0, {}, 0, 1, checkTriangle},
        {QStringLiteral("absurd pressures, depth, temperature, visibility"),
         Kind::Bytes,
         absurdValues,
         0,
         {},
         0,
         1,
         checkAbsurdValues},
        {QStringLiteral("40,000 dives without a date"), Kind::Bytes, undatedDives, 0, {}, 0, 40000, checkUndated},
        {QStringLiteral("100,000 sites"), Kind::Bytes, sites100000, 0, {}, 0, 1, checkManySites},
        {QStringLiteral("400,000 sites"), Kind::Bytes, sites400000, 1, QStringLiteral("more than 100000 dive sites"),
         100004, 0},
        {QStringLiteral("1,000,000 links in a dive"), Kind::Bytes, manyLinks, 0, {}, 0, 1, checkNoSite},
    };
    return Fixtures;
}

// `argument` is what the program is to be given: `path`, except for the two kinds that use a
// device file instead and create nothing. `why` is written only on failure.
bool make(const Fixture& fixture, const QString& path, QString* argument, QString* why) {
    *argument = path;
    const QByteArray native = QFile::encodeName(path);
    switch (fixture.kind) {
    case Kind::Bytes: {
        QFile f(path);
        const QByteArray bytes = fixture.bytes();
        // A short write counts as a failure too: a truncated document would be refused for another
        // reason than the one under test.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            *why = f.errorString();
            return false;
        }
        return true;
    }
    case Kind::Fifo:
        // Fails when something already exists at the path, so each call needs a fresh name.
        if (::mkfifo(native.constData(), 0600) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    // Nothing is made here: whoever starts the program has to connect a pipe to its standard input
    // and keep it fed.
    case Kind::FedPipe: *argument = QStringLiteral("/dev/stdin"); return true;
    case Kind::Device:
        *argument = QStringLiteral("/dev/zero");
        // The comma expression stores the reason and then yields false as the result of the whole
        // line.
        return QFile::exists(*argument) || (*why = QStringLiteral("no /dev/zero"), false);
    case Kind::Sparse: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The size is set without writing data, so on a file system with sparse files the
        // 5,368,709,120 bytes take almost no space. The conversion to off_t comes before the shift
        // because 5 << 30 does not fit an int.
        const bool made = fd >= 0 && ::ftruncate(fd, off_t(5) << 30) == 0;
        // The error is read before the close below, which may change errno.
        if (!made) *why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return made;
    }
    // A folder that is already there counts as made.
    case Kind::Folder: return QDir().mkpath(path) || (*why = QStringLiteral("cannot make a folder"), false);
    }
    return false;
}

} // namespace hostile
