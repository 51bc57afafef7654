// The one way a coroutine waits for a dialog: open it, then resume with its result once it
// finishes, or as rejected when it is destroyed first (its window went under it).
#pragma once

#include <functional>

#include <QCoroTask>
#include <QObject>

class QDialog;

namespace movani {

// `onFinished` runs while the dialog still lives, to read what it holds; it never runs for a
// dialog destroyed unfinished.
QCoro::Task<int> runDialog(QDialog* dialog, std::function<void(int result)> onFinished = {});

// Carries one ending out of the dialog to the coroutine waiting for it; later ones are ignored.
class DialogEnding : public QObject {
    Q_OBJECT
public:
    void give(int result) {
        if (_given) return;
        _given = true;
        emit given(result);
    }
signals:
    void given(int result);

private:
    bool _given = false;
};

} // namespace movani
