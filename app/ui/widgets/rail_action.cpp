/*
 * A tool button that remembers which icon it shows, so that a palette change can redraw it in the
 * new muted colour.
 */
#include "ui/widgets/rail_action.h"

#include <QEvent>

namespace movani {

RailAction::RailAction(const QString& label, const std::optional<QString>& tooltip, Icon icon,
                       std::function<void()> action, QWidget* parent)
    : QToolButton(parent) {
    setProperty("kind", "rail");
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    setMinimumSize(72, 52);
    setCursor(Qt::PointingHandCursor);
    setLabel(label, tooltip, icon);
    // The action must hold a callable, as it is run without a test for an empty one.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

void RailAction::setLabel(const QString& label, const std::optional<QString>& tooltip, Icon icon) {
    setText(label);
    // Only a missing tooltip falls back to the label; one that is given but empty is used as it
    // is.
    setToolTip(tooltip.value_or(label));
    setAccessibleName(label);
    _icon = icon;
    setIcon(iconFor(icon, mutedIconColour(this)));
}

void RailAction::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) setIcon(iconFor(_icon, mutedIconColour(this)));
}

} // namespace movani
