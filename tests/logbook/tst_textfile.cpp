// The file layer: the two line writers byte for byte, the item reader on what the writers
// produce and on what they never produce, Windows-1252, failure codes, atomic replacement.

#include "identity.h"
#include "logbooktest.h"

#include <limits>

#include "logbook/fileops.h"
#include "logbook/textfile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace logbook;

namespace {

// Each call replaces line.txt in the test's folder and leaves it there, so a test can open it
// afterwards and read back what was just written. The commit has to come before the bytes are
// fetched, because until then the file does not carry the new line under its name.
QByteArray quoted(const QStringList& texts) {
    OutFile f(QStringLiteral("line.txt"));
    f.writeQuotedLine(texts);
    f.commit();
    return fileBytes(QStringLiteral("line.txt"));
}

// The same for the zoned writer. Both helpers use the one file name, so only the line of the
// latest call is there to be read back.
QByteArray zoned(const QStringList& texts) {
    OutFile f(QStringLiteral("line.txt"));
    f.writeZonedLine(texts);
    f.commit();
    return fileBytes(QStringLiteral("line.txt"));
}

QByteArray spaces(int n) { return QByteArray(n, ' '); }

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data feeds rows to
// the slot of the same name. The tests use relative file names and compare the complete listing of
// the work folder, so a forgotten temporary file makes them fail.
class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and again before each data row, so no row sees the files of the one
    // before.
    void init() { m_work.emplace(); }
    void cleanup() {
        m_work.reset();
        m_shm.reset();
    }

    void quotedLineWorkedExample();
    void zonedLineWorkedExample();
    void zonedLineWidths_data();
    void zonedLineWidths();
    void allEmptyZonedLine();
    void reader_data();
    void reader();
    void readItemsIsAllOrNothing();
    void lettersFailArithmetic();
    void writtenLinesReadBack_data();
    void writtenLinesReadBack();

    void quoteInsideTextIsDoubled();
    void windows1252RoundTrip();
    void windows1252MatchesTheSystemTable();
    void unencodableTextWritesNothing();

    void uncommittedFileLeavesOldOne();
    void failedCommitLeavesNoTemporaryFile();
    void secondCommitIsBadHandle();

    void namesByTheirBytes_data();
    void namesByTheirBytes();
    void fileNamedByItsBytes();
    void openFailures_data();
    void openFailures();
    void deniedAccess();
    void pipeIsNoFile();
    void deleteRemovesOnlyTheFile();
    void largeFileIsRefused_data();
    void largeFileIsRefused();
    void readsAFileWhole();
    void folderSyncedAfterReplace_data();
    void folderSyncedAfterReplace();

private:
    // Optional, so that the folder is made and removed around each test and does not last as long
    // as the test object.
    std::optional<testing::WorkFolder> m_work;
    std::unique_ptr<QTemporaryDir> m_shm; // a tmpfs folder for files too large for the disk
};

void TestTextFile::quotedLineWorkedExample() {
    const QByteArray bytes = quoted({"Secca Nera", "", "18"});
    QCOMPARE(bytes, QByteArray("\"Secca Nera\",\"\",\"18\"\r\n"));
    // Counted by hand: 12 for the first text with its quotes, a comma, 2 for the empty text, a
    // comma, 4 for "18", and 2 for CR LF make 22. An empty text still takes its two quotes, which
    // is how it survives a read.
    QCOMPARE(bytes.size(), 22);
    // Nothing is trimmed or escaped but the quote: commas and spaces stay as typed.
    QCOMPARE(quoted({" a, b ", ""}), QByteArray("\" a, b \",\"\"\r\n"));
}

void TestTextFile::zonedLineWorkedExample() {
    const QByteArray bytes = zoned({"3", "", "12.5", "9"});
    // Zones are 14 columns wide. "3" starts at column 0, the empty text uses up the zone at 14,
    // "12.5" starts at 28 and "9" at 42. So 1 + 27 + 4 + 10 + 1 gives 43 characters before the
    // line end.
    QCOMPARE(bytes, "3" + spaces(27) + "12.5" + spaces(10) + "9\r\n");
    QCOMPARE(bytes.size(), 43 + 2);
}

// The padding is 14 - (length mod 14), thus from 1 to 14 and never 0. A text of 14 or 28
// characters fills its zones exactly and still gets a whole zone of spaces; without it the next
// text would touch it and the two would read as one item.
void TestTextFile::zonedLineWidths_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("spacesAfter");
    QTest::newRow("empty") << "" << 14;
    QTest::newRow("1 character") << "7" << 13;
    QTest::newRow("13 characters") << "1234567890123" << 1;
    QTest::newRow("14 characters") << "12345678901234" << 14;
    QTest::newRow("15 characters") << "123456789012345" << 13;
    QTest::newRow("20 characters") << "12345678901234567890" << 8;
    QTest::newRow("28 characters") << QString(28, u'x') << 14;
}

void TestTextFile::zonedLineWidths() {
    QFETCH(QString, first);
    QFETCH(int, spacesAfter);
    const QByteArray expected = first.toLatin1() + spaces(spacesAfter) + "5\r\n";
    QCOMPARE(zoned({first, "5"}), expected);
    // and the next text comes back as the second item
    InFile in = InFile::fromBytes(expected);
    // An empty zone is only blanks to the reader and gives no item, so with an empty first text
    // the 5 is the first item, not the second.
    const QList<Value> values = in.readItems(first.isEmpty() ? 1 : 2);
    QCOMPARE(values.last(), N(5));
    QVERIFY(in.atEnd());
}

void TestTextFile::allEmptyZonedLine() {
    const QByteArray bytes = zoned(QStringList(30, QString()));
    // 29 zones of 14 spaces make 406: the last text of a line is not padded, so 30 empty texts
    // leave 29 gaps.
    QCOMPARE(bytes, spaces(406) + "\r\n");
    InFile in(QStringLiteral("line.txt"));
    // The end test does not look ahead through blanks. It says there is more, and only the attempt
    // to read finds no item and fails.
    QVERIFY(!in.atEnd());
    QCOMPARE(failureCode([&] { in.readItem(); }), int(PastEnd));
}

// How the reader takes bytes: "reads" items one by one (0: until the end-of-file test is
// true); the values got before a failure, the failure's code (0 for none), the end test after.
void TestTextFile::reader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QList<Value>>("values");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("atEnd");

    using L = QList<Value>;
    // What the writers produce.
    QTest::newRow("quoted items stay texts")
        << QByteArray("\"Secca Nera\",\"\",\"18\"\r\n") << 3 << L{T("Secca Nera"), T(""), T("18")} << 0 << true;
    // Four texts were written but three items come back, so a record with empty zones cannot be
    // read by a fixed count. The zoned rows therefore mostly use 0 reads and go on until the end.
    QTest::newRow("zoned worked example, empty zone yields nothing")
        << QByteArray("3" + spaces(27) + "12.5" + spaces(10) + "9\r\n") << 0 << L{N(3), N(12.5), N(9)} << 0 << true;
    QTest::newRow("comma inside quotes") << QByteArray("\"a,b\",\"c\"\r\n") << 2 << L{T("a,b"), T("c")} << 0 << true;
    QTest::newRow("record of empty texts")
        << QByteArray("\"\",\"\",\"\"\r\n") << 3 << L{T(""), T(""), T("")} << 0 << true;
    QTest::newRow("spaces inside quotes survive") << QByteArray("\"  a  \"\r\n") << 1 << L{T("  a  ")} << 0 << true;
    // In the first item the three quotes after "hi" are a pair, which stands for one quote, and
    // then the closing quote. In the second, the four quotes are the opening one, a pair and the
    // closing one.
    QTest::newRow("doubled quote reads as one")
        << QByteArray("\"say \"\"hi\"\"\",\"\"\"\"\r\n") << 2 << L{T("say \"hi\""), T("\"")} << 0 << true;
    QTest::newRow("first zones empty") << QByteArray(spaces(28) + "5" + spaces(13) + "6\r\n") << 0 << L{N(5), N(6)} << 0
                                       << true;
    // Reading the 6 also takes the blanks after it and the line end, so the end test is true at
    // once although 41 spaces followed the number.
    QTest::newRow("last zones empty") << QByteArray("5" + spaces(13) + "6" + spaces(41) + "\r\n") << 0 << L{N(5), N(6)}
                                      << 0 << true;
    QTest::newRow("13-character zoned text")
        << QByteArray("1234567890123 7\r\n") << 0 << L{N(1234567890123.0), N(7)} << 0 << true;
    // The reader splits at blanks and knows nothing of zones: the 14 spaces after a full zone
    // count as one gap, not as an empty item.
    QTest::newRow("14-character zoned text")
        << QByteArray("abcdefghijklmn" + spaces(14) + "x\r\n") << 0 << L{T("abcdefghijklmn"), T("x")} << 0 << true;
    QTest::newRow("20-character zoned text") << QByteArray("abcdefghijklmnopqrst" + spaces(8) + "x\r\n") << 0
                                             << L{T("abcdefghijklmnopqrst"), T("x")} << 0 << true;
    // Zoned lines do not keep such a text whole. "12 5" was one text of 4 characters padded with
    // 10 spaces, yet it comes back as the two numbers 12 and 5.
    QTest::newRow("space inside zoned text")
        << QByteArray("12 5" + spaces(10) + "9\r\n") << 0 << L{N(12), N(5), N(9)} << 0 << true;
    QTest::newRow("comma inside zoned text")
        << QByteArray("12,5" + spaces(10) + "9\r\n") << 0 << L{N(12), N(5), N(9)} << 0 << true;
    // Without quotes, digits become a number, so leading zeros are lost. The quoted "18" in the
    // first row stays a text.
    QTest::newRow("007 is the number 7") << QByteArray("007\r\n") << 0 << L{N(7)} << 0 << true;
    QTest::newRow("letters are a text") << QByteArray("abc\r\n") << 0 << L{T("abc")} << 0 << true;
    QTest::newRow("leading spaces are lost") << QByteArray("   7\r\n") << 0 << L{N(7)} << 0 << true;
    QTest::newRow("lines crossed freely")
        << QByteArray("\"a\",\"b\"\r\n\"c\"\r\n") << 3 << L{T("a"), T("b"), T("c")} << 0 << true;
    QTest::newRow("lone LF ends a line") << QByteArray("\"a\"\n\"b\"\n") << 2 << L{T("a"), T("b")} << 0 << true;
    QTest::newRow("lone LF in zoned lines") << QByteArray("1 \n2\n") << 0 << L{N(1), N(2)} << 0 << true;
    QTest::newRow("lone CR ends a line") << QByteArray("\"a\"\r\"b\"\r") << 2 << L{T("a"), T("b")} << 0 << true;
    QTest::newRow("end of file right after a quoted item")
        << QByteArray("\"a\",\"b\"") << 2 << L{T("a"), T("b")} << 0 << true;
    QTest::newRow("end of file right after a number") << QByteArray("4 5") << 0 << L{N(4), N(5)} << 0 << true;
    // A comma with no item before it stands for an empty value, unlike an empty zone, which gives
    // nothing. Here the two commas give two empty values and then comes the 5.
    QTest::newRow("bare comma is empty") << QByteArray(",,5\r\n") << 3 << L{E(), E(), N(5)} << 0 << true;
    // The first comma only ends "a"; the second has nothing before it and so gives the empty
    // value.
    QTest::newRow("comma after an item is its separator")
        << QByteArray("\"a\",,\"b\"") << 3 << L{T("a"), E(), T("b")} << 0 << true;
    // The first read succeeds and the second fails, so the expected values hold the one item got
    // before the failure.
    QTest::newRow("past end") << QByteArray("\"a\"\r\n") << 2 << L{T("a")} << int(PastEnd) << true;
    QTest::newRow("nothing at all") << QByteArray() << 1 << L{} << int(PastEnd) << true;
    QTest::newRow("Windows-1252 bytes") << QByteArray("\"\xe0\x80\xb0\"") << 1 << L{T(QString::fromUtf8("à€°"))} << 0
                                        << true;
    // A sign is accepted, and digits may be missing on either side of the point. A sign alone has
    // no digit and stays a text.
    QTest::newRow("number signs and points")
        << QByteArray("+3 -.5 5. -") << 0 << L{N(3), N(-0.5), N(5), T("-")} << 0 << true;

    // What the writers never produce; each row is a choice.
    QTest::newRow("stray quote inside a quoted text is kept")
        << QByteArray("\"12\" pollici\",\"x\"\r\n") << 2 << L{T("12\" pollici"), T("x")} << 0 << true;
    QTest::newRow("stray quote at the end of a quoted text is kept")
        << QByteArray("\"12\"\"\r\n\"x\"\r\n") << 2 << L{T("12\""), T("x")} << 0 << true;
    // The quote after ab is followed by a letter and the one before e by e, so both stay in the
    // text, and so does the comma between them. Only the last quote has a line end behind it. One
    // item results, not two.
    QTest::newRow("text after a quote runs on to a closing quote")
        << QByteArray("\"ab\"cd,\"e\"\r\n") << 0 << L{T("ab\"cd,\"e")} << 0 << true;
    QTest::newRow("blanks between closing quote and comma")
        << QByteArray("\"ab\"  \t,\"c\"\r\n") << 2 << L{T("ab"), T("c")} << 0 << true;
    // A missing closing quote costs at most its own line: the comma becomes part of the text, but
    // the next line is read normally.
    QTest::newRow("no closing quote: the text ends with its line")
        << QByteArray("\"abc, def\r\n\"x\"\r\n") << 2 << L{T("abc, def"), T("x")} << 0 << true;
    QTest::newRow("no closing quote: the text ends with the file")
        << QByteArray("\"abc") << 0 << L{T("abc")} << 0 << true;
    QTest::newRow("quote inside an unquoted run") << QByteArray("ab\"c,5") << 0 << L{T("ab\"c"), N(5)} << 0 << true;
    QTest::newRow("tabs separate like spaces") << QByteArray("1\t2\t\r\n") << 0 << L{N(1), N(2)} << 0 << true;
    QTest::newRow("tab inside quotes is kept") << QByteArray("\"a\tb\"") << 1 << L{T("a\tb")} << 0 << true;
    // Byte 26 counts as the end for the end test too: after the 5 and its line end nothing but
    // that byte is left, and the loop stops without a failure.
    QTest::newRow("byte 26 ends the data") << QByteArray("5\r\n\x1a") << 0 << L{N(5)} << 0 << true;
    QTest::newRow("nothing after byte 26 is read") << QByteArray("5 \x1a 6") << 0 << L{N(5)} << 0 << true;
    QTest::newRow("blank lines between records are skipped")
        << QByteArray("\"a\"\r\n\r\n  \r\n\"b\"\r\n") << 2 << L{T("a"), T("b")} << 0 << true;
    // Reading the 5 takes one line end only. The second CR LF is left, so the end test is still
    // false and the loop tries another read, which fails. That read uses up the rest, so the end
    // test is true afterwards.
    QTest::newRow("blank line after the last record is not the end")
        << QByteArray("5\r\n\r\n") << 0 << L{N(5)} << int(PastEnd) << true;
    QTest::newRow("exponent is a text") << QByteArray("1e5 1E5") << 0 << L{T("1e5"), T("1E5")} << 0 << true;
    QTest::newRow("hexadecimal is a text") << QByteArray("0x1A &H1A") << 0 << L{T("0x1A"), T("&H1A")} << 0 << true;
    QTest::newRow("two points is a text") << QByteArray("1.2.3") << 0 << L{T("1.2.3")} << 0 << true;
    // The length is given both for the bytes and for the expected text, since a C string would
    // stop at the NUL after the a.
    QTest::newRow("NUL byte is part of a text")
        << QByteArray("a\0b", 3) << 0 << L{T(QString::fromLatin1("a\0b", 3))} << 0 << true;
}

void TestTextFile::reader() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, reads);
    QFETCH(QList<Value>, values);
    QFETCH(int, failure);
    QFETCH(bool, atEnd);

    InFile in = InFile::fromBytes(bytes);
    // Declared outside the try block, so the items got before a failure can still be compared.
    QList<Value> got;
    int code = 0;
    try {
        // Rows with a count may stop with data left or read beyond the end; rows with 0 test that
        // the loop of end test and read finishes by itself.
        if (reads > 0) {
            while (got.size() < reads) got.append(in.readItem());
        } else {
            while (!in.atEnd()) got.append(in.readItem());
        }
    } catch (const Failure& f) {
        code = f.code();
    }
    QCOMPARE(got, values);
    QCOMPARE(code, failure);
    // Checked after a failure as well: a reader that has run past the end must go on saying that
    // it is at the end.
    QCOMPARE(in.atEnd(), atEnd);
}

void TestTextFile::readItemsIsAllOrNothing() {
    InFile in = InFile::fromBytes("\"a\",\"b\"\r\n");
    // Two items are there and three are asked for: the call fails and hands back no shortened
    // list.
    QCOMPARE(failureCode([&] { in.readItems(3); }), int(PastEnd));
    InFile again = InFile::fromBytes("\"a\",\"b\"\r\n\"c\"");
    // A record may cross line ends: the third item is taken from the second line.
    QCOMPARE(again.readItems(3), (QList<Value>{T("a"), T("b"), T("c")}));
    // Anything behind the items asked for stays unread.
    InFile more = InFile::fromBytes("1,2,3\r\n");
    // Of 1,2,3 the first two are taken, and the end test stays false because the 3 is still to
    // come.
    QCOMPARE(more.readItems(2), (QList<Value>{N(1), N(2)}));
    QVERIFY(!more.atEnd());
}

void TestTextFile::lettersFailArithmetic() {
    InFile in = InFile::fromBytes("abc" + spaces(11) + "007\r\n");
    const Value letters = in.readItem();
    // Reading the letters succeeds; the failure comes only when the value is used as a number. A
    // caller that reads a text where it wants a number therefore learns of it at the conversion.
    QCOMPARE(failureCode([&] { (void)(letters.toNumber() * 2); }), int(TypeMismatch));
    QCOMPARE(in.readItem().toNumber() * 2, 14.0);
}

// Whatever the writers write reads back as the same texts.
void TestTextFile::writtenLinesReadBack_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("plain") << QStringList{"Secca Nera", "", "18"};
    // The last text holds commas and quotes together, so it comes back right only if commas inside
    // quotes do not separate and paired quotes become single again.
    QTest::newRow("commas and spaces") << QStringList{" a, b ", ",", " ", ",,\"\","};
    // The text a","b contains just the characters that stand between two items. Written with its
    // quotes doubled it is "a"",""b", where each pair reads as one quote and no quote closes
    // early.
    QTest::newRow("quotes everywhere") << QStringList{"\"", "\"\"", "a\"", "\"a", "a\",\"b", "\" , \""};
    QTest::newRow("accented") << QStringList{QString::fromUtf8("Località"), QString::fromUtf8("€ 5")};
}

void TestTextFile::writtenLinesReadBack() {
    QFETCH(QStringList, texts);
    {
        OutFile out(QStringLiteral("back.txt"));
        out.writeQuotedLine(texts);
        // A second record behind the first shows a reader that takes too much or too little:
        // reading it must give exactly "next".
        out.writeQuotedLine({"next"});
        out.commit();
    }
    InFile in(QStringLiteral("back.txt"));
    QStringList read;
    for (const Value& v : in.readItems(int(texts.size()))) read.append(v.toText());
    QCOMPARE(read, texts);
    QCOMPARE(in.readItem(), T("next"));
    QVERIFY(in.atEnd());
}

void TestTextFile::quoteInsideTextIsDoubled() {
    // Only the inner quote is doubled. The reader would also keep a single stray quote here, but a
    // text such as a","b can be told from two items only by the doubling.
    QCOMPARE(quoted({"12\" pollici", "x"}), QByteArray("\"12\"\" pollici\",\"x\"\r\n"));
    QCOMPARE(quoted({"\""}), QByteArray("\"\"\"\"\r\n"));
    InFile in(QStringLiteral("line.txt"));
    QCOMPARE(in.readItem(), T("\""));
}

void TestTextFile::windows1252RoundTrip() {
    const QString text = QString::fromUtf8("à è ì ò ù €");
    QCOMPARE(quoted({text}), QByteArray("\"\xe0 \xe8 \xec \xf2 \xf9 \x80\"\r\n"));
    InFile in(QStringLiteral("line.txt"));
    QCOMPARE(in.readItem(), T(text));
    // The text has 11 characters, so 3 spaces fill the zone. The padding counts one column per
    // character: in UTF-8 the same text would take 18 bytes and the next item would start
    // elsewhere.
    QCOMPARE(zoned({text, "1"}), QByteArray("\xe0 \xe8 \xec \xf2 \xf9 \x80" + spaces(3) + "1\r\n"));
}

// Every byte decodes as the system's converter has it, and encodes back to itself; the five
// bytes the code page leaves undefined come back as the C1 controls of the same number.
void TestTextFile::windows1252MatchesTheSystemTable() {
    QByteArray all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all += char(b);
    const QString mine = decode1252(all);
    QStringDecoder system("windows-1252");
    // Whether Qt has a converter for this name depends on how it was built. Without one there is
    // nothing to compare with, and the test fails here with a clear cause.
    QVERIFY(system.isValid());
    const QString theirs = system.decode(all);
    QCOMPARE(mine.size(), 256);
    QCOMPARE(mine, theirs);
    bool ok = false;
    QCOMPARE(encode1252(mine, &ok), all);
    QVERIFY(ok);
    // None of these has a byte in the code page. An encoder that merely kept the low byte would
    // turn U+2028 into 0x28, an opening parenthesis, without a word; the flag must be false
    // instead.
    for (const char16_t c : {u'\u4e00', u'\u0100', u'\u2028', u'\ufffd'}) {
        encode1252(QStringView(&c, 1), &ok);
        QVERIFY2(!ok, qPrintable(QString::number(c, 16)));
    }
    encode1252(QString::fromUtf8("\U0001F600"), &ok); // outside the 16-bit plane
    QVERIFY(!ok);
}

void TestTextFile::unencodableTextWritesNothing() {
    QVERIFY(testing::writeBytes("old.txt", "old\r\n"));
    {
        OutFile out(QStringLiteral("old.txt"));
        out.writeQuotedLine({"first"});
        try {
            // The first two texts can be encoded and the third cannot. The whole line must be
            // checked before any of it goes out, or half a record would stay in the file.
            out.writeQuotedLine({"ok", "ok", QString::fromUtf8("caffè ☕")});
            QFAIL("no failure");
        } catch (const Failure& f) {
            QCOMPARE(f.code(), int(Unencodable));
            // For this failure the field is the index of the text in the line, counted from 0.
            QCOMPARE(f.field(), 2);
            QCOMPARE(f.fileName(), QStringLiteral("old.txt"));
        }
        // The same OutFile goes on working after a failed line: it fails again for the zoned
        // writer and can still be committed.
        QCOMPARE(failureCode([&] { out.writeZonedLine({QString::fromUtf8("漢"), "5"}); }), int(Unencodable));
        out.commit(); // the lines that failed left nothing behind
    }
    QCOMPARE(fileBytes("old.txt"), QByteArray("\"first\"\r\n"));
    QCOMPARE(testing::WorkFolder::entries(), QStringList{"old.txt"});
}

void TestTextFile::uncommittedFileLeavesOldOne() {
    QVERIFY(testing::writeBytes("dive.dat", "\"old\"\r\n"));
    {
        OutFile out(QStringLiteral("dive.dat"));
        out.writeQuotedLine({"new"});
        // Read while the new line is already written but not committed: the old content must still
        // be what others see under the name.
        QCOMPARE(fileBytes("dive.dat"), QByteArray("\"old\"\r\n"));
    }
    QCOMPARE(fileBytes("dive.dat"), QByteArray("\"old\"\r\n"));
    QCOMPARE(testing::WorkFolder::entries(), QStringList{"dive.dat"});
    { OutFile out(QStringLiteral("fresh.dat")); }
    // Opening alone must not create the name either: fresh.dat was opened and dropped without a
    // commit, and no trace of it is left.
    QCOMPARE(testing::WorkFolder::entries(), QStringList{"dive.dat"});
}

void TestTextFile::failedCommitLeavesNoTemporaryFile() {
    // A folder takes the file's place while it is being written: the rename fails.
    OutFile out(QStringLiteral("dive.dat"));
    out.writeQuotedLine({"new"});
    // The folder is made only after the OutFile is open, since opening the name of an existing
    // folder already fails, as the row "folder as file" shows.
    QVERIFY(QDir().mkdir("dive.dat"));
    const int code = failureCode([&] { out.commit(); });
    QVERIFY2(code != 0, "commit did not fail");
    // The OutFile is still alive here, so it is the failed commit itself that must have removed
    // the temporary file, not the destructor.
    QCOMPARE(testing::WorkFolder::entries(), QStringList{"dive.dat"});
    QVERIFY(QFileInfo(QStringLiteral("dive.dat")).isDir());
}

void TestTextFile::secondCommitIsBadHandle() {
    OutFile out(QStringLiteral("a.txt"));
    out.writeQuotedLine({"a"});
    out.commit();
    QCOMPARE(failureCode([&] { out.commit(); }), int(BadHandle));
    // A commit ends the OutFile for good: neither a second commit nor another line is taken, and
    // the file keeps what the first commit gave it.
    QCOMPARE(failureCode([&] { out.writeQuotedLine({"b"}); }), int(BadHandle));
    QCOMPARE(fileBytes("a.txt"), QByteArray("\"a\"\r\n"));
}

// The code each operation fails with, for names that cannot work. The folder holds a file
// "plain.txt" and a folder "folder.dat".
// A name as the folder has it, UTF-8 or not, comes back byte for byte; a byte that is no part
// of a valid UTF-8 sequence is the unit 0xDC00 + byte, shown as the stand-in character.
void TestTextFile::namesByTheirBytes_data() {
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QChar stand = QChar::ReplacementCharacter;
    QTest::newRow("plain") << QByteArray("prova.dat") << "prova.dat"
                           << "prova.dat";
    QTest::newRow("UTF-8") << QByteArray("Localit\xc3\xa0.dat") << QString::fromUtf8("Località.dat")
                           << QString::fromUtf8("Località.dat");
    // Four bytes become the two units 0xD83D and 0xDC00. Going back, the second unit must be taken
    // with the first as one character and not by itself as an escaped byte.
    QTest::newRow("a pair in UTF-16") << QByteArray("\xf0\x9f\x90\x80.dat") << QString::fromUtf8("\xf0\x9f\x90\x80.dat")
                                      << QString::fromUtf8("\xf0\x9f\x90\x80.dat");
    // 0xE0 would start a sequence of three bytes, but a point follows, so it stands alone and
    // becomes 0xDC00 + 0xE0 = 0xDCE0.
    QTest::newRow("Windows-1252") << QByteArray("Localit\xe0.dat") << QStringLiteral("Localit") + QChar(0xDCE0) + ".dat"
                                  << QStringLiteral("Localit") + stand + ".dat";
    // The literal is in two pieces because \x80b would be read as one longer hexadecimal escape.
    QTest::newRow("a lone continuation") << QByteArray("a\x80"
                                                       "b")
                                         << QStringLiteral("a") + QChar(0xDC80) + "b"
                                         << QStringLiteral("a") + stand + "b";
    QTest::newRow("cut short") << QByteArray("a\xc3") << QStringLiteral("a") + QChar(0xDCC3)
                               << QStringLiteral("a") + stand;
    // These two bytes are an overlong form of the slash, which UTF-8 forbids. Decoding them as a
    // slash would turn one name into a folder and a file, so each byte is kept separately.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << QStringLiteral("a") + QChar(0xDCC0) + QChar(0xDCAF) + "b"
                                    << QStringLiteral("a") + stand + stand + "b";
    // The three bytes would encode half of a UTF-16 pair, which UTF-8 does not allow. Each becomes
    // its own unit, so three characters are shown, not one.
    QTest::newRow("a surrogate in UTF-8")
        << QByteArray("\xed\xa0\x80") << QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80) << QString(3, stand);
    // The pair is 0xD83D 0xDC80, and its second half is the very unit that stands for the lone
    // byte 0x80 in another row. Only the first half before it tells the two apart. The byte 0xFF
    // after the pair must still be escaped.
    QTest::newRow("a pair, then a byte") << QByteArray("\xf0\x9f\x92\x80\xff")
                                         << QString::fromUtf8("\xf0\x9f\x92\x80") + QChar(0xDCFF)
                                         << QString::fromUtf8("\xf0\x9f\x92\x80") + stand;
}

void TestTextFile::namesByTheirBytes() {
    QFETCH(QByteArray, native);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(nameFromNative(native), name);
    QCOMPARE(fileops::nativeName(name), native);
    QCOMPARE(shownName(name), shown);
    // A name counts as foreign exactly when it is shown differently from what it is, so a caller
    // may use either sign.
    QCOMPARE(hasForeignBytes(name), name != shown);
}

// A file whose name is not UTF-8 is read, written and removed by the bytes of its name.
void TestTextFile::fileNamedByItsBytes() {
    const QByteArray native = "Localit\xe0.dat";
    // Plain system calls create the file, so its name reaches the disk without passing through the
    // conversion being tested.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "\"uno\"\r\n", 7), ssize_t(7));
    ::close(fd);
    const QString name = nameFromNative(native);
    QCOMPARE(InFile(name).readItem().toText(), QStringLiteral("uno"));
    OutFile out(name);
    out.writeQuotedLine({QStringLiteral("due")});
    out.commit();
    QCOMPARE(InFile(name).readItem().toText(), QStringLiteral("due"));
    QVERIFY(lastModified(name).isValid());
    deleteFile(name);
    struct stat st;
    // Asked with the raw bytes again: a deletion that had gone to a converted name would leave
    // this file in place.
    QCOMPARE(::lstat(native.constData(), &st), -1);
    QCOMPARE(testing::WorkFolder::entries(), QStringList());
}

void TestTextFile::openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("remove");
    // A column of 0 means that the operation succeeds. Opening a missing file for writing is no
    // failure, and since openFailures never commits, it leaves no file.
    QTest::newRow("missing file") << "missing.dat" << int(FileNotFound) << 0 << int(FileNotFound);
    QTest::newRow("empty name") << "" << int(BadFileName) << int(BadFileName) << int(BadFileName);
    QTest::newRow("empty base") << ".dat" << int(BadFileName) << int(BadFileName) << int(BadFileName);
    // The folder sub does not exist either, yet the code is the one for a bad name: the name is
    // judged before the path is looked up.
    QTest::newRow("empty base in a folder") << "sub/.grf" << int(BadFileName) << int(BadFileName) << int(BadFileName);
    // The length of 7 keeps the NUL in the name. A system call would stop at it and work on the
    // file "a" instead.
    QTest::newRow("NUL in the name") << QString::fromLatin1("a\0b.dat", 7) << int(BadFileName) << int(BadFileName)
                                     << int(BadFileName);
    QTest::newRow("trailing slash") << "dive.dat/" << int(BadFileName) << int(BadFileName) << int(BadFileName);
    QTest::newRow("name too long") << QString(300, u'x') + ".dat" << int(BadFileName) << int(BadFileName)
                                   << int(BadFileName);
    // None of these units is in the range that stands for single bytes, 0xDC80 to 0xDCFF, and none
    // forms a proper pair, so there are no bytes to give the system as a name.
    for (const auto& [row, name] : {std::pair{"half a UTF-16 pair", QString(QChar(0xD83D)) + ".dat"},
                                    {"a pair's second half alone", QString(QChar(0xDE00)) + ".dat"},
                                    {"a pair the wrong way round", QString(QChar(0xDE00)) + QChar(0xD83D) + ".dat"}})
        QTest::newRow(row) << name << int(BadFileName) << int(BadFileName) << int(BadFileName);
    QTest::newRow("a whole pair") << QString::fromUtf8("\xF0\x9F\x98\x80.dat") << int(FileNotFound) << 0
                                  << int(FileNotFound);
    QTest::newRow("missing folder") << "nowhere/x.dat" << int(PathNotFound) << int(PathNotFound) << int(PathNotFound);
    // The system reports a file used as a folder differently from a missing folder, but callers
    // get one code for both.
    QTest::newRow("file as folder") << "plain.txt/x.dat" << int(PathNotFound) << int(PathNotFound) << int(PathNotFound);
    QTest::newRow("folder as file") << "folder.dat" << int(PathFileAccess) << int(PathFileAccess)
                                    << int(PathFileAccess);
}

void TestTextFile::openFailures() {
    QFETCH(QString, name);
    QFETCH(int, read);
    QFETCH(int, write);
    QFETCH(int, remove);
    QVERIFY(testing::writeBytes("plain.txt", "x"));
    QVERIFY(QDir().mkdir("folder.dat"));
    try {
        InFile in(name);
        // Reached only if the file opened, so it fails the row whenever a failure was expected.
        QCOMPARE(0, read);
    } catch (const Failure& f) {
        QCOMPARE(f.code(), read);
        QCOMPARE(f.fileName(), name);
    }
    // The failure must come when the file is opened, before anything is written, and not as late
    // as the commit.
    QCOMPARE(failureCode([&] { OutFile out(name); }), write);
    QCOMPARE(failureCode([&] { deleteFile(name); }), remove);
    // Nothing was created, and the folder and the plain file are both still there after the
    // attempts to write and delete.
    QCOMPARE(testing::WorkFolder::entries(), (QStringList{"folder.dat", "plain.txt"}));
}

void TestTextFile::deniedAccess() {
    if (testing::ranAsOrdinaryUser()) return; // root is never denied access
    QVERIFY(testing::writeBytes("locked.dat", "\"x\"\r\n"));
    QFile::setPermissions("locked.dat", QFileDevice::WriteOwner);
    QCOMPARE(failureCode([] { InFile in(QStringLiteral("locked.dat")); }), int(PermissionDenied));
    // Replacing a file by renaming needs rights on the folder only, so a read-only file would be
    // overwritten unless the writer looks at the old file first. This expects the refusal.
    QFile::setPermissions("locked.dat", QFileDevice::ReadOwner);
    QCOMPARE(failureCode([] { OutFile out(QStringLiteral("locked.dat")); }), int(PermissionDenied));
    QVERIFY(QDir().mkdir("shut"));
    QVERIFY(testing::writeBytes("shut/x.dat", "x"));
    // The folder can be searched but not changed, so no name can be added to it or removed from
    // it, whatever the rights of the file x.dat itself.
    QFile::setPermissions("shut", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(failureCode([] { OutFile out(QStringLiteral("shut/y.dat")); }), int(PermissionDenied));
    QCOMPARE(failureCode([] { deleteFile(QStringLiteral("shut/x.dat")); }), int(PermissionDenied));
    // Given back so that the work folder can be removed with its contents after the test.
    QFile::setPermissions("shut", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A named pipe left where a file should be is refused at once instead of waiting for a writer,
// and named as what it is, not as a folder.
void TestTextFile::pipeIsNoFile() {
    QVERIFY(::mkfifo("pipe.dat", 0600) == 0);
    try {
        InFile in(QStringLiteral("pipe.dat"));
        QFAIL("a pipe was read");
    } catch (const Failure& f) {
        QCOMPARE(f.code(), int(NotAFile));
        // For this code the field holds the kind of thing found, whereas for a text that cannot be
        // encoded it holds an index. What the field means depends on the code.
        QCOMPARE(f.field(), int(FileKind::Pipe));
    }
    QCOMPARE(failureCode([] { OutFile out(QStringLiteral("pipe.dat")); }), int(NotAFile));
    // Deleting is allowed where reading and writing are not, so a pipe left under a file's name
    // can be cleared away.
    deleteFile(QStringLiteral("pipe.dat"));
    QVERIFY(testing::WorkFolder::entries().isEmpty());
}

void TestTextFile::deleteRemovesOnlyTheFile() {
    QVERIFY(testing::writeBytes("a.dat", "x"));
    // The same base name with another extension: it must not go along with the .dat file.
    QVERIFY(testing::writeBytes("a.grf", "x"));
    deleteFile(QStringLiteral("a.dat"));
    QCOMPARE(testing::WorkFolder::entries(), QStringList{"a.grf"});
    QCOMPARE(failureCode([] { deleteFile(QStringLiteral("a.dat")); }), int(FileNotFound));
}

// A file larger than the reader takes is refused whole, never read in part (a profile cut so
// would give wrong totals); one of exactly the limit is read. A size near the largest file
// size the system knows (a sparse file) must not overflow the reader's arithmetic.
void TestTextFile::largeFileIsRefused_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("code");
    QTest::newRow("at the limit") << qint64(InFile::MaxBytes) << 0;
    QTest::newRow("one byte more") << qint64(InFile::MaxBytes) + 1 << int(FileTooLarge);
    QTest::newRow("the largest size") << std::numeric_limits<qint64>::max() << int(FileTooLarge);
}

void TestTextFile::largeFileIsRefused() {
    QFETCH(qint64, size);
    QFETCH(int, code);
    // A sparse file of any size fits on a tmpfs; ext4 stops at 16 TiB.
    QString name = QStringLiteral("big.num");
    if (size <= InFile::MaxBytes) {
        // Real content is needed at the limit: the only item sits in the last four bytes, so
        // reading 1234 proves that the file was taken to its end.
        QVERIFY(testing::writeBytes(name, spaces(int(size) - 4) + "1234"));
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without storing data. If this file system refuses the
        // size, the attempt is removed and repeated in memory.
        if (!f.resize(size)) {
            f.remove();
            // Kept in a member because the file is opened further down, outside this block;
            // cleanup removes the folder even when a check fails.
            m_shm.reset(new QTemporaryDir(QStringLiteral("/dev/shm/abissol-XXXXXX")));
            name = m_shm->filePath(QStringLiteral("big.num"));
            QFile there(name);
            if (!m_shm->isValid() || !there.open(QIODevice::WriteOnly) || !there.resize(size))
                QSKIP("no file system here takes a file of that size");
        }
    }
    QCOMPARE(failureCode([&] {
                 InFile in(name);
                 QCOMPARE(in.readItem().toText(), QStringLiteral("1234"));
             }),
             code);
    // Bytes given directly obey the same limit as a file, so neither way in can pass it.
    QCOMPARE(failureCode([] { InFile::fromBytes(QByteArray(InFile::MaxBytes + 1, ' ')); }), int(FileTooLarge));
}

void TestTextFile::readsAFileWhole() {
    // The file is closed once opened: removing it does not disturb the reading.
    QVERIFY(testing::writeBytes("p.grf", "1" + spaces(13) + "2\r\n"));
    InFile in(QStringLiteral("p.grf"));
    deleteFile(QStringLiteral("p.grf"));
    // Both items come from memory, as the name is already gone from the folder.
    QCOMPARE(in.readItems(2), (QList<Value>{N(1), N(2)}));
    QVERIFY(in.atEnd());
}

// A save must survive a power cut: after the new file is put in place under its name, the
// folder that holds the name is synced too. The save runs again in a child process under
// strace, which shows the system calls in order.
void TestTextFile::folderSyncedAfterReplace_data() {
    QTest::addColumn<bool>("replacing");
    QTest::newRow("a new file") << false;
    QTest::newRow("over an old file") << true;
}

void TestTextFile::folderSyncedAfterReplace() {
    QFETCH(bool, replacing);
    // The test runs in two roles. With the variable set it is the traced child: it makes one save
    // in its own work folder and returns, without starting strace again.
    if (qEnvironmentVariableIsSet("ABISSOL_TRACED_SAVE")) {
        if (replacing) QVERIFY(testing::writeBytes("x.dat", "old"));
        OutFile out(QStringLiteral("x.dat"));
        out.writeQuotedLine({"a"});
        out.commit();
        return;
    }
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("strace.log"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the environment handed to the child, so the rows that follow in this process
    // still take the parent's path.
    env.insert(QStringLiteral("ABISSOL_TRACED_SAVE"), QStringLiteral("1"));
    // LeakSanitizer cannot work under ptrace; the untraced run checks for leaks.
    // Both option sets say so: LSAN_OPTIONS is read after ASAN_OPTIONS and would switch it on again.
    for (const QString& options : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")})
        env.insert(options, env.value(options) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    // The child is this same program, told to run this one function with the current row, so both
    // processes agree on whether an old file is replaced. -f follows threads and further
    // processes, and the filter keeps just the calls that matter here.
    child.start(strace,
                {"-f", "-qq", "-e", "trace=openat,close,fsync,rename,renameat,renameat2,link,linkat", "-o", log,
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("folderSyncedAfterReplace:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
    QVERIFY(child.waitForFinished(60000));
    // Must come before the check of the exit code: where tracing is forbidden the child cannot
    // succeed, and that says nothing about the save.
    if (child.exitCode() != 0 && fileBytes(log).contains("PTRACE")) QSKIP("this machine allows no tracing");
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().right(2000).constData());
    const QStringList lines = QString::fromUtf8(fileBytes(log)).split(u'\n');
    // The call that gives the file its name, then the folder synced (through a descriptor of
    // the folder opened before or after it, and not closed since).
    qsizetype named = -1;
    // Only calls that returned 0 count. The loop does not stop at a match, so if several calls
    // name the file, the last one is kept and the sync has to follow it.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (QRegularExpression(QStringLiteral("\\b(rename|renameat2?|link|linkat)\\(.*\"x\\.dat\".*= 0$"))
                .match(lines[i])
                .hasMatch())
            named = i;
    QVERIFY2(named >= 0, qPrintable(lines.join(u'\n')));
    bool synced = false;
    QSet<QString> folderFds;
    // Starts at the first line and not at the rename, so a folder opened earlier is known by its
    // descriptor when the sync comes.
    for (qsizetype i = 0; i < lines.size() && !synced; ++i) {
        const QRegularExpressionMatch open =
            QRegularExpression(QStringLiteral("openat\\(.*O_DIRECTORY.*= (\\d+)$")).match(lines[i]);
        if (open.hasMatch()) folderFds.insert(open.captured(1));
        const QRegularExpressionMatch close = QRegularExpression(QStringLiteral("close\\((\\d+)\\)")).match(lines[i]);
        // Descriptor numbers are used again after a close. Without this, syncing an ordinary file
        // that got the folder's old number would pass for a sync of the folder.
        if (close.hasMatch()) folderFds.remove(close.captured(1));
        const QRegularExpressionMatch sync =
            QRegularExpression(QStringLiteral("fsync\\((\\d+)\\)\\s*= 0$")).match(lines[i]);
        // The position matters: a sync before the rename does not cover the new name. With the
        // folder opened as 5, then the rename, then fsync(5) = 0, the test passes; with the last
        // two exchanged it does not.
        if (i > named && sync.hasMatch() && folderFds.contains(sync.captured(1))) synced = true;
    }
    QVERIFY2(synced, qPrintable(lines.mid(named).join(u'\n')));
}

// Gives the tests a QCoreApplication without needing a display. The traced run depends on it,
// since it asks that object for the path of this program.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
