// Wakes a conversation waiting for input: anything that might let it move on (bytes arrived,
// bytes left, the connection closed, the reading cancelled) emits `woke`.
#pragma once

#include <chrono>

#include <QObject>

namespace movani {

class LinkWaker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void wake() { emit woke(); }

signals:
    void woke();
};

} // namespace movani
