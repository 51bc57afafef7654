#include "ui/sell/sell_style.h"

#include <QLayout>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "ui/theme.h"

namespace movani {

const ThemeColors& sellColours(const QWidget* widget) {
    // The root names its theme; a window without one is judged by its own background.
    bool dark = false;
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant mode = at->property("themeMode");
        if (mode.isValid()) {
            dark = mode.toString() == "dark";
            break;
        }
        if (at->parentWidget() == nullptr)
            dark = at->palette().color(QPalette::Window).lightness() < 128;
    }
    return themeColors(dark ? ThemeMode::dark : ThemeMode::light);
}

QString buttonText(const QString& text) {
    QString shown = text;
    return shown.replace('&', QStringLiteral("&&"));
}

} // namespace movani
