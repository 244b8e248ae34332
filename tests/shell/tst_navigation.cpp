// The window set (the frames are in tst_layouts): creation on first showing, one open step per
// creation, bringing forward, title-bar close, the door.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "shell/registry.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/twips.h"

namespace {

// A window that counts how often its open step ran.
class CountingForm : public ui::Form {
public:
    CountingForm(ui::Navigator& n, int& opens)
        : ui::Form({QStringLiteral("FormX"), QStringLiteral("X"), {3000, 3000}, {0, 0},
                    ui::BorderStyle::Sizable, Qt::white},
                   n),
          m_opens(opens) {}
    void open() override { ++m_opens; }

private:
    int& m_opens;
};

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void showTwiceGivesOneWindowAndOneOpenStep() {
        int opens = 0;
        shell::WindowRegistry r;
        r.add(QStringLiteral("FormX"), [&opens](ui::Navigator& n) { return new CountingForm(n, opens); });
        r.show(QStringLiteral("FormX"));
        ui::Form* first = r.window(QStringLiteral("FormX"));
        r.show(QStringLiteral("FormX"));
        QCOMPARE(r.window(QStringLiteral("FormX")), first);
        QCOMPARE(opens, 1);
        QCOMPARE(r.openWindows(), QStringList{QStringLiteral("FormX")});
    }

    void titleBarCloseThenShowMakesAFreshWindow() {
        int opens = 0;
        shell::WindowRegistry r;
        r.add(QStringLiteral("FormX"), [&opens](ui::Navigator& n) { return new CountingForm(n, opens); });
        r.show(QStringLiteral("FormX"));
        QPointer<ui::Form> first = r.window(QStringLiteral("FormX"));
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QVERIFY(!r.window(QStringLiteral("FormX")));
        r.show(QStringLiteral("FormX"));
        QVERIFY(r.window(QStringLiteral("FormX")));
        QCOMPARE(opens, 2);
    }

    void unknownNameWarnsAndShowsNothing() {
        shell::WindowRegistry r;
        QTest::ignoreMessage(QtWarningMsg, "No window is named \"Form99\"");
        r.show(QStringLiteral("Form99"));
        QVERIFY(r.openWindows().isEmpty());
    }

    void transitions_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("to");
        QTest::newRow("Help icon") << ui::window::Main << "Picture5" << ui::window::GeneralHelp;
        QTest::newRow("Diver icon") << ui::window::Main << "Picture8" << ui::window::DiverPanel;
        QTest::newRow("Nuova icon") << ui::window::Main << "Picture4" << ui::window::DiveEntry;
        QTest::newRow("Mostra icon") << ui::window::Main << "Picture1" << ui::window::DiveViewer;
        QTest::newRow("Analizza icon") << ui::window::Main << "Picture7" << ui::window::Analysis;
        QTest::newRow("bottom strip") << ui::window::Main << "Picture3" << ui::window::DiveViewer;
    }
    void transitions() {
        QFETCH(QString, from);
        QFETCH(QString, control);
        QFETCH(QString, to);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(from);
        QWidget* c = r.window(from)->findChild<QWidget*>(control);
        QVERIFY(c);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(r.window(to));
        QVERIFY(r.window(from)); // the window left stays open behind
        QVERIFY(r.window(from)->isVisible());
    }

    void doorEndsTheProgram() {
        testing::WorkFolder folder;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        r.show(ui::window::DiveEntry);
        QSignalSpy ended(&r, &shell::WindowRegistry::programEnded);
        QTest::mouseClick(r.window(ui::window::Main)->findChild<QWidget*>(QStringLiteral("Picture6")),
                          Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(ended.size(), 1);
        QVERIFY(QDir().entryList(QDir::Files).isEmpty()); // nothing written
    }

    void placeholderButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("Command1") << "Command1" << " Prossima utility ";
        QTest::newRow("Command2") << "Command2" << "Prossima utility ";
        QTest::newRow("Command3") << "Command3" << "Prossima utility ";
        QTest::newRow("Command4") << "Command4" << "Prossima utility ";
    }
    void placeholderButtons() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        QTest::mouseClick(r.window(ui::window::Main)->findChild<QWidget*>(button), Qt::LeftButton);
        QCOMPARE(messages.messages(), QStringList{message});
        QCOMPARE(r.openWindows(), QStringList{ui::window::Main});
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
