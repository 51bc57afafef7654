#include "ui/widgets/icons.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace movani {
namespace {

QString glyphOf(Icon icon) {
    switch (icon) {
    case Icon::sell:
        return QStringLiteral(u"\u20A6"); // naira sign
    case Icon::sales:
        return QStringLiteral(u"\u2630"); // a slip of lines
    case Icon::expenses:
        return QStringLiteral(u"\u21C4"); // money going out and in
    case Icon::shift:
        return QStringLiteral(u"\u25F7"); // clock face
    case Icon::today:
        return QStringLiteral(u"\u25A4"); // a chart of rows
    case Icon::printers:
        return QStringLiteral(u"\u25A3"); // a machine with paper
    case Icon::network:
        return QStringLiteral(u"\u21C5"); // up and down
    case Icon::settings:
        return QStringLiteral(u"\u2699"); // gear
    case Icon::lightMode:
        return QStringLiteral(u"\u2600"); // sun
    case Icon::darkMode:
        return QStringLiteral(u"\u263E"); // moon
    case Icon::switchUser:
        return QStringLiteral(u"\u21BB"); // a turn to someone else
    case Icon::menu:
        return QStringLiteral(u"\u2630");
    case Icon::info:
        return QStringLiteral(u"\u2139");
    case Icon::cloudDone:
        return QStringLiteral(u"\u2601");
    case Icon::cloudOff:
        return QStringLiteral(u"\u2601");
    case Icon::link:
        return QStringLiteral(u"\u221E");
    case Icon::linkOff:
        return QStringLiteral(u"\u2715");
    case Icon::empty:
        return QStringLiteral(u"\u25CB");
    }
    return {};
}

QPixmap paintGlyph(Icon icon, const QColor& colour, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(size * 4 / 5);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect box(0, 0, size, size);
    painter.drawText(box, Qt::AlignCenter, glyphOf(icon));
    if (icon == Icon::cloudOff) {
        // Crossed out.
        QPen line(colour, std::max(2, size / 12));
        painter.setPen(line);
        painter.drawLine(QPointF(size * 0.15, size * 0.85), QPointF(size * 0.85, size * 0.15));
    }
    return pixmap;
}

} // namespace

QIcon iconFor(Icon icon, const QColor& colour) {
    QIcon made;
    for (int size : {16, 24, 32, 48})
        made.addPixmap(paintGlyph(icon, colour, size));
    return made;
}

QColor mutedIconColour(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

IconLabel::IconLabel(Icon icon, int size, QWidget* parent)
    : QLabel(parent), _icon(icon), _size(size) {
    setObjectName("icon");
    setFixedSize(size, size);
    _draw();
}

void IconLabel::setIcon(Icon icon, std::optional<QColor> colour) {
    _icon = icon;
    _colour = colour;
    _draw();
}

void IconLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _draw();
}

void IconLabel::_draw() {
    setPixmap(paintGlyph(_icon, _colour.value_or(mutedIconColour(this)), _size));
}

} // namespace movani
