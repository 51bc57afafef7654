#include "ui/sell/sell_style.h"

#include <QWidget>

#include "ui/theme.h"

namespace movani {

void applySellStyle(QWidget* widget) {
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    const ThemeColors c = buildTheme(dark ? ThemeMode::dark : ThemeMode::light).colors;
    widget->setStyleSheet(
        QStringLiteral("QLabel[role=\"error\"] { color: %1; }"
                       "QLabel[role=\"warning\"] { color: %2; }"
                       "QLabel[role=\"prominent\"] { font-weight: 700; font-size: 20px; }"
                       "QLabel[role=\"lowered\"] { color: %3; font-weight: 600; }"
                       "QFrame[role=\"lineTile\"]:hover { background: %4; border-radius: 8px; }"
                       "QFrame[role=\"sheet\"], QFrame[role=\"cartPanel\"] { background: %5; }")
            .arg(c.error.name(), c.offline.name(), c.primary.name(), c.surfaceContainerHigh.name(),
                 c.surfaceContainerLow.name()));
}

} // namespace movani
