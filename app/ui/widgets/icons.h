// The small set of pictures the screens use: Material Design icons built into the program,
// drawn in one colour.
#pragma once

#include <optional>
#include <span>

#include <QColor>
#include <QIcon>
#include <QLabel>

class QAbstractButton;

namespace movani {

enum class Icon {
    sell,
    sales,
    expenses,
    shift,
    today,
    printers,
    network,
    settings,
    lightMode,
    darkMode,
    switchUser,
    menu,
    info,
    cloudDone,
    cloudOff,
    link,
    linkOff,
    empty,
    key,
    keyOff,
    power,
    backspace,
    forward,
    hourglass,
    // A roll of receipt paper.
    receipt,
    inbox,
    sweep,
};

// Every value, for whoever needs them all.
std::span<const Icon> allIcons();

QIcon iconFor(Icon icon, const QColor& colour);
// The theme's muted colour as `widget` sees it.
QColor mutedIconColour(const QWidget* widget);
// Gives `button` the icon in the muted colour and keeps it so when the theme changes; a later
// call replaces the icon.
void setMutedIcon(QAbstractButton* button, Icon icon);

// An icon on its own, in the muted colour unless given one; follows theme changes.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(Icon icon, int size, QWidget* parent = nullptr);
    void setIcon(Icon icon, std::optional<QColor> colour = std::nullopt);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _draw();
    Icon _icon;
    int _size;
    std::optional<QColor> _colour;
};

} // namespace movani
