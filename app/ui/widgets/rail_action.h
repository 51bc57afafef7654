// A button of the navigation rail: a muted icon above a small muted label, a tooltip on hover.
#pragma once

#include <functional>
#include <optional>

#include <QToolButton>

#include "ui/widgets/icons.h"

namespace movani {

class RailAction : public QToolButton {
    Q_OBJECT
public:
    // The tooltip is the label when none is given.
    RailAction(const QString& label, const std::optional<QString>& tooltip, Icon icon,
               std::function<void()> action, QWidget* parent = nullptr);
    // For a switch whose words follow its state (the theme switch).
    void setLabel(const QString& label, const std::optional<QString>& tooltip, Icon icon);

protected:
    void changeEvent(QEvent* event) override;

private:
    Icon _icon = Icon::empty;
};

} // namespace movani
