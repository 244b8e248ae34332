#pragma once
// Force-included into every test source (abissol_add_test), after <QTest>:
// QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN all end in
// QTEST_MAIN_WRAPPER, which is replaced here so that every test program's
// main() goes through testing::testMain(): a test run by hand gets the
// offscreen platform unless QT_QPA_PLATFORM says otherwise, and a program
// whose every case skipped ends with status 77, which CTest shows as skipped.

#include <QTest>

namespace testing {
int testMain(int argc, char* argv[], int (*run)(int, char**));
}

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int abissolRunTests(int argc, char* argv[]) { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    int main(int argc, char* argv[]) { return testing::testMain(argc, argv, abissolRunTests); }
