#pragma once
// A navigator for tests that build a window on its own: it records the names
// of the windows the window asks for instead of showing them.

#include <QStringList>
#include <functional>

#include "ui/navigator.h"

namespace testing {

class RecordingNavigator : public ui::Navigator {
public:
    void show(const QString& name) override {
        if (onShow) onShow();
        shown.append(name);
    }
    void endProgram() override { ended = true; }

    QStringList shown;
    bool ended = false;
    std::function<void()> onShow; // runs before each name is recorded
};

} // namespace testing
