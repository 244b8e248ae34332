// Binary garbage, huge lines and cut files in place of each file the program
// reads: the dive data and profile files, "filstamp", the two diver files and
// the sample profile. The program starts, loads the damaged dive in the
// viewer, prints, analyses and opens the diver panel; it keeps running,
// shows the messages its windows give, and every file it did not write
// itself is still there byte for byte, the damaged one included.

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <memory>
#include <sys/resource.h>

#include "faultprogram.h"

// A damaged file may cost the program some time, never the machine: the test
// runs within a memory budget of a few times what it needs (its peak is
// about 250 MB of address space), so a program that would take memory
// without end fails at once, with std::bad_alloc, instead of eating the
// machine's memory. Under AddressSanitizer, whose shadow memory needs a vast
// address space, the budget is a limit on resident memory instead.
#if defined(__SANITIZE_ADDRESS__)
#define FAULTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULTS_ASAN 1
#endif
#endif

#ifdef FAULTS_ASAN
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=2048"; }
#endif

namespace {

enum class Damage { Garbage, HugeText, HugeNumbers, Truncated, Empty };

// What the window that reads the damaged file shows about it.
enum class Expect {
    Nothing, // no message
    Choose,  // " Scegli il file con il mouse "
    Some,    // a message of the window's own
    Either,  // a message or none: garbage may happen to read as items
};

constexpr qsizetype Huge = 20 * 1024 * 1024; // more than the reader takes in

QByteArray damagedBytes(Damage damage, const QByteArray& good) {
    switch (damage) {
    case Damage::Garbage: {
        // Every byte value but the end-of-text byte, which would cut the rest.
        QRandomGenerator random(8);
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char& b : bytes) {
            b = char(random.bounded(256));
            if (b == '\x1a') b = '\0';
        }
        return bytes;
    }
    case Damage::HugeText: return QByteArray(Huge, 'x');
    case Damage::HugeNumbers: {
        QByteArray bytes;
        bytes.reserve(Huge);
        while (bytes.size() < Huge) bytes += "7 ";
        return bytes;
    }
    case Damage::Truncated: return good.left(good.size() / 2);
    case Damage::Empty: return {};
    }
    return {};
}

QString problem(const QString& what, const QStringList& shown, Expect expect) {
    if (shown.size() > 1)
        return QStringLiteral("%1: %2 messages: %3").arg(what).arg(shown.size()).arg(shown.join(u'|'));
    for (const QString& m : shown)
        if (m.trimmed().isEmpty()) return what + QStringLiteral(": a blank message");
    switch (expect) {
    case Expect::Nothing:
        return shown.isEmpty() ? QString() : QStringLiteral("%1: unexpected %2").arg(what, shown.first());
    case Expect::Choose:
        return shown == QStringList{faults::Choose} ? QString()
                                                    : QStringLiteral("%1: [%2]").arg(what, shown.join(u'|'));
    case Expect::Some: return shown.size() == 1 ? QString() : what + QStringLiteral(": no message");
    case Expect::Either: return {};
    }
    return {};
}

QStringList pdfFiles() { return QDir().entryList({QStringLiteral("*.pdf")}); }

} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Expect)

class DamagedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        faults::prepare();
#ifndef FAULTS_ASAN
        const rlimit budget{768ul << 20, 768ul << 20};
        QVERIFY(::setrlimit(RLIMIT_AS, &budget) == 0);
#endif
    }

    void damaged_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<Expect>("expect");

        const struct {
            const char* file;
            Expect garbage, hugeText, hugeNumbers, truncated, empty;
        } rows[] = {
            // The viewer reads eleven items: one huge text is too few. A file
            // larger than the reader takes is not read in part: it is as
            // unreadable as a failing disk.
            {"rotta.dat", Expect::Either, Expect::Choose, Expect::Choose, Expect::Choose, Expect::Choose},
            // A text among the depths stops the chart; a cut or empty profile
            // is a shorter one; a profile too large is not read at all.
            {"rotta.grf", Expect::Either, Expect::Choose, Expect::Choose, Expect::Nothing, Expect::Nothing},
            // No dive of that name: the print window's one message.
            {"filstamp", Expect::Either, Expect::Choose, Expect::Choose, Expect::Choose, Expect::Choose},
            // The panel and the main window read without a word.
            {"attrezza.dot", Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing},
            {"datiper.dot", Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing},
            {"napoli.num", Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing, Expect::Nothing},
        };
        for (const auto& r : rows) {
            const QString f = QLatin1String(r.file);
            QTest::addRow("%s garbage", r.file) << f << Damage::Garbage << r.garbage;
            QTest::addRow("%s huge text", r.file) << f << Damage::HugeText << r.hugeText;
            QTest::addRow("%s huge numbers", r.file) << f << Damage::HugeNumbers << r.hugeNumbers;
            QTest::addRow("%s truncated", r.file) << f << Damage::Truncated << r.truncated;
            QTest::addRow("%s empty", r.file) << f << Damage::Empty << r.empty;
        }
    }
    void damaged() {
        QFETCH(QString, file);
        QFETCH(Damage, damage);
        QFETCH(Expect, expect);

        testing::WorkFolder work;
        QCOMPARE(faults::makeLogbook(), QString());
        {
            faults::Program p;
            QCOMPARE(faults::saveDive(p, QStringLiteral("rotta"),
                                      faults::diveFields(QStringLiteral("Secca di Vervece")), faults::diveCells(27)),
                     QStringList());
            QCOMPARE(p.missing(), QString());
        }
        QVERIFY(testing::writeBytes(file, damagedBytes(damage, testing::readBytes(file))));
        // The program rewrites "filstamp" at each load and writes the sheets
        // as PDF files; everything else it only reads here.
        const QStringList itsOwn{QStringLiteral("filstamp"), QStringLiteral("uno.pdf"), QStringLiteral("rotta.pdf")};
        const faults::Snapshot before = faults::without(faults::snapshot(), itsOwn);
        const Expect none = Expect::Nothing;

        QStringList problems;
        // Runs one step of the user's; a step that throws (out of memory) is
        // a problem of its own, and the next step still runs.
        const auto step = [&](const QString& what, Expect wanted, const std::function<QStringList()>& act) {
            try {
                problems << problem(what, act(), wanted);
            } catch (const std::bad_alloc&) {
                problems << what + QStringLiteral(": out of memory");
            } catch (const std::exception& e) {
                problems << what + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
            }
        };

        std::unique_ptr<faults::Program> started;
        step(QStringLiteral("start"), file == QLatin1String("napoli.num") ? expect : none, [&] {
            started = std::make_unique<faults::Program>();
            return faults::perform(*started, faults::Action::Start);
        });
        if (!started) QFAIL(qPrintable(faults::joined(problems)));
        faults::Program& program = *started;

        // "filstamp" still names "uno", unless it is the damaged file.
        const bool handOff = file == QLatin1String("filstamp");
        step(QStringLiteral("print"), handOff ? expect : Expect::Some, [&] { // Some: where the PDF went
            const QStringList shown = faults::print(program);
            if (handOff && expect != none && !pdfFiles().isEmpty())
                problems << QStringLiteral("a sheet printed: ") + pdfFiles().join(u' ');
            return shown;
        });
        const bool dive = file.startsWith(QLatin1String("rotta."));
        step(QStringLiteral("load"), dive ? expect : none,
             [&] { return faults::loadDive(program, QStringLiteral("rotta.dat")); });
        step(QStringLiteral("print again"), Expect::Either, [&] { return faults::print(program); });
        step(QStringLiteral("analyse"), none, [&] { return faults::analyse(program); });
        step(QStringLiteral("panel"), none, [&] { return faults::openPanel(program); });
        QCOMPARE(program.missing(), QString());

        // What could be read is on show: the good data file of a dive whose
        // profile is damaged, nothing of a data file too short to read, and
        // the good one of the two diver files.
        QStringList viewer, panel;
        for (const QString& box : faults::ShownBoxes) viewer << program.text(ui::window::DiveViewer, box);
        for (const QString& box : faults::PanelBoxes) panel << program.text(ui::window::DiverPanel, box);
        if (file == QLatin1String("rotta.grf") && viewer != faults::diveFields(QStringLiteral("Secca di Vervece")))
            problems << QStringLiteral("the viewer shows ") + viewer.join(u'|');
        if (file == QLatin1String("rotta.dat") && expect == Expect::Choose && viewer != QStringList(11, QString()))
            problems << QStringLiteral("the viewer shows ") + viewer.join(u'|');
        if (file == QLatin1String("attrezza.dot") && panel.sliced(9) != faults::PersonalTexts)
            problems << QStringLiteral("the panel shows ") + panel.sliced(9).join(u'|');
        if (file == QLatin1String("datiper.dot") && panel.first(9) != faults::EquipmentTexts)
            problems << QStringLiteral("the panel shows ") + panel.first(9).join(u'|');

        for (const QString& window : {ui::window::Main, ui::window::DiverPanel, ui::window::DiveViewer,
                                      ui::window::Print, ui::window::Analysis})
            if (!program.registry.window(window)) problems << QStringLiteral("%1 is gone").arg(window);
        problems << faults::differences(before, faults::without(faults::snapshot(), itsOwn));
        const QString wrong = faults::joined(problems);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_MAIN(DamagedFilesTest)
#include "tst_damagedfiles.moc"
