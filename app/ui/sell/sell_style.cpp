#include "ui/sell/sell_style.h"

#include <QLayout>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "ui/theme.h"

namespace movani {

ThemeColors sellColours(const QWidget* widget) {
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
    return buildTheme(dark ? ThemeMode::dark : ThemeMode::light).colors;
}

QString buttonText(const QString& text) {
    QString shown = text;
    return shown.replace('&', QStringLiteral("&&"));
}

QPushButton* sellButton(const QString& text, const QString& name, const char* kind,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("kind", kind);
    button->setAutoDefault(false);
    return button;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
}

void applySellStyle(QWidget* widget) {
    const ThemeColors c = sellColours(widget);
    widget->setStyleSheet(
        QStringLiteral(
            "QLabel[role=\"error\"] { color: %1; }"
            "QLabel[role=\"warning\"] { color: %2; }"
            "QLabel[role=\"prominent\"] { font-weight: 700; font-size: 20px; }"
            "QLabel[role=\"lowered\"] { color: %3; font-weight: 600; }"
            "QFrame[role=\"lineTile\"]:hover { background: %4; border-radius: 8px; }"
            "QFrame[role=\"sheet\"], QFrame[role=\"cartPanel\"] { background: %5; }"
            "QPushButton[kind=\"step\"] { min-width: 64px; max-width: 64px; padding: 0; }"
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
            "QListView#productGrid { background: transparent; }")
            .arg(c.error.name(), c.offline.name(), c.primary.name(), c.surfaceContainerHigh.name(),
                 c.surfaceContainerLow.name()));
}

} // namespace movani
