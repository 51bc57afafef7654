/*
 * Turns icon values into coloured pixmaps: the value gives a file name, the name a built-in SVG
 * path, and the rendered shape is repainted in one colour. Buttons receive a QIcon holding several
 * sizes, while IconLabel shows one pixmap of its own size. The colour is baked into the pixels, so
 * a palette change calls for a new drawing; an event filter does this for buttons and changeEvent
 * for the label. No drawing is cached here, so a redraw loads the SVG again.
 */
#include "ui/widgets/icons.h"

#include <array>

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace movani {
namespace {

// The picture's file among the built-in icons; crossed-out meanings have pictures of their own.
const char* fileOf(Icon icon) {
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new icon without a file.
    switch (icon) {
    case Icon::sell:
        return "point_of_sale";
    case Icon::sales:
        return "receipt_long";
    case Icon::expenses:
        return "payments";
    case Icon::shift:
        return "schedule";
    case Icon::today:
        return "insights";
    case Icon::printers:
        return "print";
    case Icon::network:
        return "lan";
    case Icon::settings:
        return "settings";
    case Icon::lightMode:
        return "light_mode";
    case Icon::darkMode:
        return "dark_mode";
    case Icon::switchUser:
        return "switch_account";
    case Icon::menu:
        return "menu";
    case Icon::info:
        return "info";
    case Icon::cloudDone:
        return "cloud_done";
    case Icon::cloudOff:
        return "cloud_off";
    case Icon::link:
        return "link";
    case Icon::linkOff:
        return "link_off";
    case Icon::empty:
        return "inventory_2";
    case Icon::key:
        return "key";
    case Icon::keyOff:
        return "key_off";
    case Icon::power:
        return "power_settings_new";
    case Icon::backspace:
        return "backspace";
    case Icon::forward:
        return "arrow_forward";
    case Icon::hourglass:
        return "hourglass_top";
    case Icon::receipt:
        return "receipt";
    case Icon::inbox:
        return "inbox";
    case Icon::sweep:
        return "delete_sweep";
    }
    return "info";
}

// Kept by hand in step with the enum: the array takes its length from this list, so a value left
// out still compiles but is absent from allIcons().
constexpr std::array kAllIcons{
    Icon::sell,       Icon::sales,     Icon::expenses, Icon::shift,     Icon::today,
    Icon::printers,   Icon::network,   Icon::settings, Icon::lightMode, Icon::darkMode,
    Icon::switchUser, Icon::menu,      Icon::info,     Icon::cloudDone, Icon::cloudOff,
    Icon::link,       Icon::linkOff,   Icon::empty,    Icon::key,       Icon::keyOff,
    Icon::power,      Icon::backspace, Icon::forward,  Icon::hourglass, Icon::receipt,
    Icon::inbox,      Icon::sweep,
};

// Drawn at twice the size asked, so the picture stays sharp on high-density screens. The shapes
// are painted as they are, then every painted pixel takes the colour, keeping its coverage.
QPixmap paintIcon(QSvgRenderer& picture, const QColor& colour, int size) {
    constexpr qreal kRatio = 2.0;
    // A size of 24 gives a bitmap of 48 by 48 pixels. Once the ratio is set the painter still
    // counts in 24 by 24 units, which is why the box below uses the unscaled size.
    QPixmap pixmap(qRound(size * kRatio), qRound(size * kRatio));
    pixmap.setDevicePixelRatio(kRatio);
    // A new QPixmap starts with undefined pixels, and the SourceIn step needs alpha 0 wherever the
    // picture paints nothing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    picture.render(&painter, box);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(box, colour);
    return pixmap;
}

QString resourceOf(Icon icon) {
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(fileOf(icon)));
}

// Lives on its button and redraws the button's icon whenever the button's palette changes.
class MutedIcon : public QObject {
public:
    MutedIcon(QAbstractButton* button, Icon icon) : QObject(button), _button(button), _icon(icon) {
        // setMutedIcon finds the helper again by this name, so the two strings must match.
        setObjectName("mutedIcon");
        button->installEventFilter(this);
    }
    void show(Icon icon) {
        _icon = icon;
        _button->setIcon(iconFor(_icon, mutedIconColour(_button)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _button && event->type() == QEvent::PaletteChange) show(_icon);
        return false;
    }

private:
    QAbstractButton* _button;
    Icon _icon;
};

} // namespace

std::span<const Icon> allIcons() {
    // The array has static storage, so the span stays valid for the whole run.
    return kAllIcons;
}

QIcon iconFor(Icon icon, const QColor& colour) {
    QSvgRenderer picture(resourceOf(icon));
    QIcon made;
    // The bitmaps come out at 32, 48, 64 and 96 pixels because of the doubled ratio.
    for (int size : {16, 24, 32, 48})
        made.addPixmap(paintIcon(picture, colour, size));
    return made;
}

QColor mutedIconColour(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

void setMutedIcon(QAbstractButton* button, Icon icon) {
    // MutedIcon has no Q_OBJECT, so the lookup goes by object name and dynamic_cast confirms the
    // type. Reusing the helper keeps a second event filter from piling up on the button.
    auto* muted = dynamic_cast<MutedIcon*>(
        button->findChild<QObject*>("mutedIcon", Qt::FindDirectChildrenOnly));
    if (muted == nullptr) muted = new MutedIcon(button, icon);
    // Needed for a new helper too, since its constructor stores the icon without drawing it.
    muted->show(icon);
}

IconLabel::IconLabel(Icon icon, int size, QWidget* parent)
    : QLabel(parent), _icon(icon), _size(size) {
    setObjectName("icon");
    setTextFormat(Qt::PlainText);
    setFixedSize(size, size);
    _draw();
}

void IconLabel::setIcon(Icon icon, std::optional<QColor> colour) {
    _icon = icon;
    // Leaving the colour out clears an earlier one, so the label goes back to the muted colour.
    _colour = colour;
    _draw();
}

void IconLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _draw();
}

void IconLabel::_draw() {
    QSvgRenderer picture(resourceOf(_icon));
    setPixmap(paintIcon(picture, _colour.value_or(mutedIconColour(this)), _size));
}

} // namespace movani
