// A window dressed in a theme as StationApp dresses itself (palette, font, style sheet, passed on
// to dialogs and menus), for screens shown or pictured outside the root.
#pragma once

#include <utility>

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
    // Makes the window's only content, built inside it (screens read the theme from their window
    // as they are built).
    template <class W, class... Args> W* make(Args&&... args) {
        auto* screen = new W(std::forward<Args>(args)..., this);
        column->addWidget(screen);
        return screen;
    }

    Theme theme;
    QVBoxLayout* column;
};

} // namespace movani::test
