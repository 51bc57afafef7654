// A shown top-level window for widget tests, at the size of the smallest screen we fit.
#pragma once

#include <QTest>
#include <QWidget>

namespace movani::test {

class TestWindow : public QWidget {
public:
    explicit TestWindow(QSize size = QSize(1024, 600)) {
        resize(size);
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
};

} // namespace movani::test
