// Pieces the sign-in screens share: a centred scrolling column and a labelled field.
#pragma once

#include <QString>

#include "ui/widgets/buttons.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace movani {

// Makes `screen` a scrolling page holding one column at most `maxWidth` wide, centred both ways;
// returns the column's layout.
QVBoxLayout* centredColumn(QWidget* screen, int maxWidth);

// Adds a caption, the field and, when given, a hint line (wrapped) to `layout`; the field is
// named `name`. Returns the field.
QLineEdit* addField(QBoxLayout* layout, const QString& name, const QString& caption,
                    const QString& hint = {});

// The set-up screens' buttons: touch-sized, and Enter presses the focused one.
inline ButtonLook touchLook(const char* kind = nullptr) {
    return {.kind = kind, .minimum = {64, 48}, .takesEnter = true};
}

// A text line that wraps; `role` names it for the style sheet ("error", "muted", "heading").
QLabel* textLine(const QString& text, const QString& role = {}, QWidget* parent = nullptr);

} // namespace movani
