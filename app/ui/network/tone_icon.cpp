/*
 * Remembers the icon and tone last asked for, so the picture can be redrawn when the theme
 * changes. The constructor, setLook and a palette change all end in _paint, which works out the
 * colours afresh from the current palette.
 */
#include "ui/network/tone_icon.h"

#include <QEvent>

#include "ui/theme.h"

namespace movani {

ToneIcon::ToneIcon(Icon icon, Tone tone, int size, QWidget* parent)
    : IconLabel(icon, size, parent), _shown(icon), _tone(tone) {
    _paint();
}

void ToneIcon::setLook(Icon icon, Tone tone) {
    _shown = icon;
    _tone = tone;
    _paint();
}

void ToneIcon::changeEvent(QEvent* event) {
    IconLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _paint();
}

void ToneIcon::_paint() {
    // The palette tells which theme is in force: the dark one has a dark window.
    const ThemeMode mode =
        palette().color(QPalette::Window).lightness() < 128 ? ThemeMode::dark : ThemeMode::light;
    const ThemeColors colors = themeColors(mode);
    switch (_tone) {
    case Tone::muted:
        setIcon(_shown);
        return;
    case Tone::good:
        setIcon(_shown, colors.good);
        return;
    case Tone::offline:
        setIcon(_shown, colors.offline);
        return;
    }
}

void showCloud(ToneIcon& icon, std::optional<bool> online) {
    // Comparing the optional with false is true only when it holds false; an empty one takes the
    // other branch.
    if (online == false)
        icon.setLook(Icon::cloudOff, Tone::offline);
    else
        icon.setLook(Icon::cloudDone, Tone::good);
}

} // namespace movani
