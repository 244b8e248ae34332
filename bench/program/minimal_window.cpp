// The plainest Qt window, for bench_program's baseline: one empty window (or
// one with a label) of the viewer's size, linked with Qt Widgets alone, so
// that its start-up and memory are what any Qt window costs. Once it has
// painted it prints its peak resident memory ("kib N") and ends.
//
//   bench_minimal_window [--text]

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "benchsupport.h"

namespace {

class Painted : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, o, [] {
                std::printf("kib %ld\nms 0\n", bench::peakKilobytes());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget w;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) new QLabel(QStringLiteral("Abissol Book"), &w);
    w.resize(641, 427);
    w.move(3, 23);
    Painted painted;
    w.installEventFilter(&painted);
    w.show();
    return app.exec();
}
