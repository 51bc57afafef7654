// For measuring start-up from outside (bench/startup_bench.cpp): once the widget named
// `objectName`, or any widget inside it, is first painted, prints `line` on standard output and
// ends the program. Installed on the application only when the environment variable
// MOVANI_STARTUP_PROBE is set.
#pragma once

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace movani {

class DrawnProbe : public QObject {
public:
    DrawnProbe(QString objectName, std::string line, QObject* parent)
        : QObject(parent), _objectName(std::move(objectName)), _line(std::move(line)) {}

    static void installIfAsked(const QString& objectName, const std::string& line) {
        if (qEnvironmentVariableIsEmpty("MOVANI_STARTUP_PROBE")) return;
        QCoreApplication* application = QCoreApplication::instance();
        application->installEventFilter(new DrawnProbe(objectName, line, application));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_seen && event->type() == QEvent::Paint && _inside(watched)) {
            _seen = true;
            // After this paint has reached the window.
            QTimer::singleShot(0, this, [this] {
                std::fputs((_line + "\n").c_str(), stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    // A widget whose children cover it whole gets no paint event of its own; theirs count.
    bool _inside(QObject* watched) const {
        for (QObject* at = watched; at != nullptr && at->isWidgetType(); at = at->parent()) {
            if (at->objectName() == _objectName) return true;
        }
        return false;
    }

    QString _objectName;
    std::string _line;
    bool _seen = false;
};

} // namespace movani
