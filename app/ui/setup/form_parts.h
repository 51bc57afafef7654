// Pieces the sign-in screens share: a centred scrolling column and a labelled field.
#pragma once

#include <QString>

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

// A touch-sized button named `name`; `kind` ("text", "outlined", ...) picks its look, the filled
// look without one.
QPushButton* touchButton(const QString& text, const QString& name, const char* kind = nullptr);

// A text line that wraps; `role` names it for the style sheet ("error", "muted", "heading").
QLabel* textLine(const QString& text, const QString& role = {}, QWidget* parent = nullptr);

} // namespace movani
