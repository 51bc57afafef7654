// The two themes, light and dark, built from one warm seed colour: a palette, one style sheet and
// the Public Sans font. Screens name their parts (objectName) and roles (the "role" and "kind"
// properties); the style sheet gives them their look.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "state/theme_mode.h"

namespace movani {

struct ThemeColors {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor surface, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, onSurface;
    QColor muted, outline, outlineVariant;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor tertiaryContainer, onTertiaryContainer;
    QColor inverseSurface, onInverseSurface;
    // Online and good states; offline.
    QColor good, offline;
};

struct Theme {
    ThemeMode mode;
    ThemeColors colors;
    QPalette palette;
    QString styleSheet;
    QFont font;
};

inline constexpr const char* kSeedColour = "#B4441C";
inline constexpr const char* kDarkPrimary = "#E8825C";

Theme buildTheme(ThemeMode brightness);
// The colours alone, for pictures drawn in code; made once per brightness.
const ThemeColors& themeColors(ThemeMode brightness);
// The colours of the brightness `widget` is drawn in, read at paint time (for delegates).
const ThemeColors& coloursOf(const QWidget* widget);

// Public Sans, registered once from the fonts built into the program; the family name, or the
// default family when the files were missing at build time.
QString themeFontFamily();

} // namespace movani
