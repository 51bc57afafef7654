// The network screen: the upload to the back office with "Sync now", and every other counter of
// the branch with a button to swap sales with them at once.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace movani {

class PeerService;
class StationPort;
class SyncPort;
class ToneIcon;

class NetworkScreen : public QWidget {
    Q_OBJECT
public:
    // `station`, `sync` and `peers` outlive the screen; without a peer service no other counter
    // is shown.
    NetworkScreen(StationPort& station, SyncPort& sync, PeerService* peers,
                  QWidget* parent = nullptr);

private:
    void _showCloud();
    void _rebuildPeers();

    StationPort& _station;
    SyncPort& _sync;
    PeerService* _peers;
    QPushButton* _syncNow = nullptr;
    ToneIcon* _cloud = nullptr;
    QLabel* _cloudTitle = nullptr;
    QVBoxLayout* _cloudLines = nullptr;
    QVBoxLayout* _peerColumn = nullptr;
    QWidget* _peerPart = nullptr;
};

} // namespace movani
