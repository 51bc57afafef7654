// The few looks the selling screens add to the theme: error, warning and change lines, and the
// cart's lowered price. Colours come from the theme of the brightness in use.
#pragma once

#include <QString>

#include "ui/theme.h"

class QLayout;
class QPushButton;
class QWidget;

namespace movani {

// The theme colours of the brightness `widget` is drawn in.
ThemeColors sellColours(const QWidget* widget);

// A name on a button: "&" is shown as itself, never as a keyboard mnemonic.
QString buttonText(const QString& text);

// A dialog button that never takes Enter as the default: Enter belongs to the fields.
QPushButton* sellButton(const QString& text, const QString& name, const char* kind,
                        QWidget* parent);

// Empties `layout`; its widgets leave the tree now and are deleted later, since one of them may be
// the button whose click is being handled.
void clearLayout(QLayout* layout);

// Puts the selling screens' rules on `widget` (a screen, or a dialog, which is its own window).
void applySellStyle(QWidget* widget);

} // namespace movani
