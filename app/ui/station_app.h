// The root screen: the store warning above whatever the counter's phase shows.
#pragma once

#include <QWidget>

namespace movani {

class HolderRegistry;

class StationApp : public QWidget {
    Q_OBJECT
public:
    explicit StationApp(HolderRegistry& registry, QWidget* parent = nullptr);

private:
    HolderRegistry& _registry;
};

} // namespace movani
