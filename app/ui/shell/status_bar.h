// The one-line strip at the top of the shell and the lock screen: the cloud, the sync line, a
// progress indicator while uploading, the counter and the person signed in.
#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace movani {

class StationPort;
class SyncPort;
class ToneIcon;

class StatusBar : public QFrame {
    Q_OBJECT
public:
    // `station` and `sync` outlive the bar.
    StatusBar(StationPort& station, SyncPort& sync, QWidget* parent = nullptr);

private:
    void _refresh();

    StationPort& _station;
    SyncPort& _sync;
    ToneIcon* _cloud = nullptr;
    QLabel* _line = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _counter = nullptr;
    QLabel* _staff = nullptr;
};

} // namespace movani
