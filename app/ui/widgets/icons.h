// The small set of pictures the screens use, drawn from symbol glyphs in one colour.
#pragma once

#include <optional>

#include <QColor>
#include <QIcon>
#include <QLabel>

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
};

QIcon iconFor(Icon icon, const QColor& colour);
// The theme's muted colour as `widget` sees it.
QColor mutedIconColour(const QWidget* widget);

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
