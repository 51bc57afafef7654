// A window dressed in a theme as StationApp dresses itself (palette, font, style sheet, passed on
// to dialogs and menus), for screens shown or pictured outside the root.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "state/theme_mode.h"
#include "ui/theme.h"

namespace movani::test {

class ThemedRoot : public QWidget {
public:
    explicit ThemedRoot(ThemeMode mode = ThemeMode::light) : theme(buildTheme(mode)) {
        setObjectName("stationApp");
        setAttribute(Qt::WA_WindowPropagation);
        setAttribute(Qt::WA_StyledBackground);
        setPalette(theme.palette);
        setFont(theme.font);
        setStyleSheet(theme.styleSheet);
        setProperty("themeMode", themeModeWord(mode));
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // Puts `screen` in as the window's only content.
    template <class W> W* hold(W* screen) {
        column->addWidget(screen);
        return screen;
    }

    Theme theme;
    QVBoxLayout* column;
};

} // namespace movani::test
