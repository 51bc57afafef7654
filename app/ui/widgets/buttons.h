// The one way a screen makes a button: named, of the theme's kind, at touch size.
#pragma once

#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace movani {

struct ButtonLook {
    // The theme's kind ("filled", "outlined", "tonal", "text", "step", "danger"); none is the
    // theme's plain button.
    const char* kind = nullptr;
    // At least this size; touch targets are 48 high.
    QSize minimum{};
    // Tooltip and accessible name, for a button that shows a glyph.
    QString tip{};
    bool checkable = false;
    // Enter presses it while it has the focus, outside dialogs too. Off where Enter belongs to
    // something else (a dialog's answer, adding an item).
    bool takesEnter = false;
};

QPushButton* makeButton(const QString& text, const QString& name, const ButtonLook& look = {},
                        QWidget* parent = nullptr);

// Gives a shown button another kind and applies the theme to it again.
void setKind(QWidget* button, const char* kind);

} // namespace movani
