#pragma once
// What a test gives the real program it starts on an X display.

#include <QProcessEnvironment>
#include <QString>

namespace testing {

// In a sanitizer build: the xcb platform's keyboard-map library (libxkbcommon-x11) hands
// strndup() atom names that are not NUL-terminated, as strndup allows; AddressSanitizer's
// strict string checks would report that library call, so a program on X runs without them.
inline void allowXcbStrings(QProcessEnvironment& env) {
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
}

} // namespace testing
