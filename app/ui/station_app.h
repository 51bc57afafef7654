// The root screen: the theme, the store warning above whatever the counter's phase shows.
#pragma once

#include <QWidget>

#include "ui/theme.h"

namespace movani {

class HolderRegistry;

class StationApp : public QWidget {
    Q_OBJECT
public:
    explicit StationApp(HolderRegistry& registry, QWidget* parent = nullptr);

    const Theme& theme() const { return _theme; }

private:
    void _applyTheme(ThemeMode mode);

    HolderRegistry& _registry;
    Theme _theme;
};

} // namespace movani
