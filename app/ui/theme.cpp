/*
 * Builds the look of the program for a light or dark mode: colours, palette, font and style sheet.
 * buildTheme starts from one colour set and derives the palette and the sheet from it, so the two
 * agree. Widgets that paint themselves can ask coloursOf, which finds the mode by walking up their
 * parents and returns the same shared set. A new colour has to be given in both sets, and in the
 * word table of styleSheetOf if the sheet uses it.
 */
#include "ui/theme.h"

#include <QFont>
#include <QVariant>
#include <QWidget>

#include "core/errors.h"
#include "printing/built_in_fonts.h"

namespace movani {
namespace {

// Each field needs a value: a QColor left unset is invalid, and its name() is "#000000", so a
// forgotten colour would show as black in the style sheet without any error.
ThemeColors lightColors() {
    ThemeColors c;
    c.primary = QColor(kSeedColour);
    c.onPrimary = QColor("#FFFFFF");
    c.primaryContainer = QColor("#FFDBCF");
    c.onPrimaryContainer = QColor("#3A0B00");
    c.surface = QColor("#FFF8F5");
    c.surfaceContainerLow = QColor("#FCF1EC");
    c.surfaceContainer = QColor("#F6EBE6");
    c.surfaceContainerHigh = QColor("#F0E5E0");
    c.onSurface = QColor("#231917");
    c.muted = QColor("#53433E");
    c.outline = QColor("#85736E");
    c.outlineVariant = QColor("#D8C2BB");
    c.error = QColor("#BA1A1A");
    c.onError = QColor("#FFFFFF");
    c.errorContainer = QColor("#FFDAD6");
    c.onErrorContainer = QColor("#410002");
    c.tertiaryContainer = QColor("#F8E1A7");
    c.onTertiaryContainer = QColor("#251A00");
    c.inverseSurface = QColor("#392E2B");
    c.onInverseSurface = QColor("#FFEDE8");
    c.good = QColor("#1E7B45");
    c.offline = QColor("#8A5A00");
    return c;
}

// Several pairs are the light ones turned round: #FFDBCF is the primary container in light mode
// and the text on it here, and the values of muted and outlineVariant change places. A change to
// one set may need its partner changed too.
ThemeColors darkColors() {
    ThemeColors c;
    c.primary = QColor(kDarkPrimary);
    c.onPrimary = QColor("#561F05");
    c.primaryContainer = QColor("#7A2E10");
    c.onPrimaryContainer = QColor("#FFDBCF");
    c.surface = QColor("#1A110F");
    c.surfaceContainerLow = QColor("#231917");
    c.surfaceContainer = QColor("#271D1B");
    c.surfaceContainerHigh = QColor("#322825");
    c.onSurface = QColor("#F1DFDA");
    c.muted = QColor("#D8C2BB");
    c.outline = QColor("#A08C87");
    c.outlineVariant = QColor("#53433E");
    c.error = QColor("#FFB4AB");
    c.onError = QColor("#690005");
    c.errorContainer = QColor("#93000A");
    c.onErrorContainer = QColor("#FFDAD6");
    c.tertiaryContainer = QColor("#574500");
    c.onTertiaryContainer = QColor("#F8E1A7");
    c.inverseSurface = QColor("#F1DFDA");
    c.onInverseSurface = QColor("#392E2B");
    c.good = QColor("#7FD19B");
    c.offline = QColor("#F2C66D");
    return c;
}

// Covers what is drawn from the palette and not from the style sheet. The roles take the same
// colours the sheet uses, such as surfaceContainerHigh for input fields.
QPalette paletteOf(const ThemeColors& c) {
    QPalette p;
    // coloursOf judges a window without a themeMode property by this role, so it has to stay
    // clearly light or clearly dark.
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surfaceContainerHigh);
    p.setColor(QPalette::AlternateBase, c.surfaceContainer);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surfaceContainer);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::PlaceholderText, c.muted);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::Light, c.surfaceContainerHigh);
    p.setColor(QPalette::Midlight, c.outlineVariant);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.outline);
    // Black with an alpha of 90 out of 255, about 35 % opaque.
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // setColor without a group sets the role for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, c.outline);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.outline);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.outline);
    return p;
}

// The error container at 35 % over the surface: the status bar while offline.
QString rgba(const QColor& colour, double alpha) {
    // The style sheet needs a dot as the decimal mark, which arg() writes whatever the system's
    // locale is. For #FFDAD6 at 0.35 the result is "rgba(255, 218, 214, 0.35)".
    return QString("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(alpha, 0, 'f', 2);
}

// Fills a template: each @word in the text below stands for a colour or the font family, and the
// table after it gives the values. A word without an entry stays in the sheet as it is, where it
// is not a valid value.
QString styleSheetOf(const ThemeColors& c, const QString& family) {
    // The # selectors match object names and the [..] selectors match dynamic properties, so both
    // must agree with the setObjectName and setProperty calls in the widgets; renaming one side
    // drops the style without an error. Properties are matched when a widget is polished, so code
    // that changes a role later must polish the widget again, as ShiftScreen::_showVariance does.
    QString sheet = QStringLiteral(R"(
* { font-family: "@family"; }
QWidget#stationApp, QDialog { background: @surface; color: @onSurface; }
QLabel { color: @onSurface; background: transparent; }
QLabel[role="muted"], QLabel[role="small-muted"] { color: @muted; }
QLabel[role="error"] { color: @error; }
QLabel[role="small-muted"] { font-size: 12px; }
QLabel[role="title"] { font-weight: 700; font-size: 16px; }
QLabel[role="heading"] { font-weight: 700; font-size: 20px; }
QLabel[role="error"] { color: @error; }
QLabel[role="display"] { font-weight: 700; font-size: 44px; }
QLabel[role="figure-value"] { font-weight: 700; font-size: 26px; }
QLabel[role="figures"][bold="true"] { font-weight: 700; }
QFrame[role="card"] { background: @surfaceContainer; border-radius: 12px; }

QPushButton {
    min-width: 64px; min-height: 48px; padding: 0 20px; border-radius: 24px; border: none;
    font-size: 15px; font-weight: 600; background: @primary; color: @onPrimary;
}
QPushButton:disabled { background: @surfaceContainerHigh; color: @outline; }
QPushButton:focus { outline: none; border: 2px solid @onSurface; }
QPushButton[kind="danger"] { background: @error; color: @onError; }
QPushButton[kind="tonal"] { background: @primaryContainer; color: @onPrimaryContainer; }
QPushButton[kind="outlined"] { background: transparent; color: @primary; border: 1px solid @outline; }
QPushButton[kind="text"] { background: transparent; color: @primary; }
QPushButton[kind="text"]:hover, QPushButton[kind="outlined"]:hover { background: @primaryContainerSoft; }
QPushButton[kind="nav"] {
    background: transparent; color: @onSurface; text-align: left; padding: 0 16px;
    border-radius: 24px; font-weight: 600;
}
QPushButton[kind="nav"]:checked { background: @primaryContainer; color: @onPrimaryContainer; }

QToolButton { color: @muted; background: transparent; border: none; border-radius: 12px; }
QToolButton::menu-indicator, QPushButton::menu-indicator { image: none; width: 0; }
QToolButton:hover { background: @surfaceContainerHigh; }
QToolButton:focus { border: 2px solid @primary; }
QToolButton[kind="rail"] { font-size: 12px; padding: 2px 4px; }
QToolButton[kind="dest"] {
    font-size: 12px; font-weight: 600; color: @muted; padding: 2px; min-width: 72px; min-height: 48px;
}
QToolButton[kind="dest"]:checked { background: @primaryContainer; color: @onPrimaryContainer; }

QLineEdit {
    background: @surfaceContainerHigh; color: @onSurface; border: 1px solid @outline;
    border-radius: 4px; padding: 6px 10px; min-height: 32px; font-size: 15px;
    selection-background-color: @primary; selection-color: @onPrimary;
}
QLineEdit:focus { border: 2px solid @primary; }
QCheckBox { color: @onSurface; spacing: 8px; }
QComboBox {
    background: @surfaceContainerHigh; color: @onSurface; border: 1px solid @outline;
    border-radius: 4px; padding: 4px 8px;
}
QComboBox:focus { border: 2px solid @primary; }
QComboBox QAbstractItemView {
    background: @surfaceContainer; color: @onSurface; border: 1px solid @outline;
    selection-background-color: @primaryContainer; selection-color: @onPrimaryContainer;
}

QToolTip { background: @inverseSurface; color: @onInverseSurface; border: none; padding: 4px 8px; }

QLabel#messageBar {
    background: @inverseSurface; color: @onInverseSurface; border-radius: 8px; padding: 12px 16px;
    font-size: 14px;
}
QLabel#messageBar[error="true"] { background: @errorContainer; color: @onErrorContainer; }
QLabel#storeWarning {
    background: @errorContainer; color: @onErrorContainer; font-weight: 700; padding: 12px;
}
QFrame#noticeStrip { background: @tertiaryContainer; }
QFrame#noticeStrip QLabel { color: @onTertiaryContainer; }
QWidget#navRail, QWidget#navRailInner, QWidget#navDrawer { background: @surfaceContainerLow; }
QFrame#railDivider { background: @outlineVariant; }
QLabel#railBrand { color: @primary; font-weight: 700; font-size: 18px; }
QFrame#topBar { background: @surfaceContainerLow; }
QLabel#topBarTitle { font-weight: 700; font-size: 18px; }
QFrame#statusBar { background: @surfaceContainerLow; }
QFrame#statusBar[offline="true"] { background: @offlineStrip; }
QLabel#statusStaff, QLabel#syncLine { font-weight: 600; }
QFrame#peerHint { background: @tertiaryContainer; border-radius: 12px; }
QFrame#peerHint QLabel { color: @onTertiaryContainer; }
QLabel#placeholderTitle { font-weight: 700; font-size: 22px; }

QLabel[role="warning"] { color: @offline; }
QLabel[role="prominent"] { font-weight: 700; font-size: 20px; }
QLabel[role="lowered"] { color: @primary; font-weight: 600; }
QFrame[role="lineTile"]:hover { background: @surfaceContainerHigh; border-radius: 8px; }
QFrame[role="sheet"], QFrame[role="cartPanel"] { background: @surfaceContainerLow; }
QPushButton[kind="step"] { min-width: 64px; max-width: 64px; padding: 0; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QListView#productGrid, QListView#saleList { background: transparent; }
)");
    // Replacement runs from top to bottom on plain text. If @primaryContainer came before
    // @primaryContainerSoft, the light sheet would be left with "#ffdbcfSoft", which is no colour.
    // The leading @ keeps @primary from matching inside @onPrimary, so those two may stand in
    // either order.
    const std::pair<const char*, QString> words[] = {
        {"@primaryContainerSoft", rgba(c.primaryContainer, 0.5)},
        {"@offlineStrip", rgba(c.errorContainer, 0.35)},
        {"@offline", c.offline.name()},
        {"@family", family},
        {"@primaryContainer", c.primaryContainer.name()},
        {"@onPrimaryContainer", c.onPrimaryContainer.name()},
        {"@primary", c.primary.name()},
        {"@onPrimary", c.onPrimary.name()},
        {"@surfaceContainerLow", c.surfaceContainerLow.name()},
        {"@surfaceContainerHigh", c.surfaceContainerHigh.name()},
        {"@surfaceContainer", c.surfaceContainer.name()},
        {"@surface", c.surface.name()},
        {"@onSurface", c.onSurface.name()},
        {"@muted", c.muted.name()},
        {"@outlineVariant", c.outlineVariant.name()},
        {"@outline", c.outline.name()},
        {"@errorContainer", c.errorContainer.name()},
        {"@onErrorContainer", c.onErrorContainer.name()},
        {"@error", c.error.name()},
        {"@onError", c.onError.name()},
        {"@tertiaryContainer", c.tertiaryContainer.name()},
        {"@onTertiaryContainer", c.onTertiaryContainer.name()},
        {"@inverseSurface", c.inverseSurface.name()},
        {"@onInverseSurface", c.onInverseSurface.name()},
    };
    // Longer names first where one is the start of another, so each word is replaced whole.
    for (const auto& [word, value] : words)
        sheet.replace(word, value);
    return sheet;
}

} // namespace

// Falls back to the family of the default font when the built-in fonts give a UserError. Other
// exceptions pass through to the caller.
QString themeFontFamily() {
    try {
        return builtInFonts().regular;
    } catch (const UserError&) {
        // A build without the font files still shows every screen.
        return QFont().family();
    }
}

// Gives the colours of the nearest ancestor that names a mode, the widget itself included. A null
// widget skips the loop and gets the light set. The reference is to a shared static set, so
// callers may keep it.
const ThemeColors& coloursOf(const QWidget* widget) {
    // The root names its theme; a window without one is judged by its own background.
    bool dark = false;
    // parentWidget() also leads from a dialog to the widget it was opened over, so a dialog opened
    // from within StationApp reaches the property set there.
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant mode = at->property("themeMode");
        // A property that was not set gives an invalid QVariant, and the search goes on upwards.
        // Any word other than "dark" counts as light.
        if (mode.isValid()) {
            dark = mode.toString() == "dark";
            break;
        }
        // Reached at the topmost widget when no mode was found on the way. Lightness runs from 0
        // to 255: the dark surface #1A110F has about 20 and gives dark, the light one #FFF8F5 has
        // about 250 and gives light.
        if (at->parentWidget() == nullptr)
            dark = at->palette().color(QPalette::Window).lightness() < 128;
    }
    return themeColors(dark ? ThemeMode::dark : ThemeMode::light);
}

const ThemeColors& themeColors(ThemeMode brightness) {
    // Made once: painters ask for them on every tile.
    static const ThemeColors light = lightColors();
    // The first call builds both sets whichever mode it asks for; later calls just pick one.
    static const ThemeColors dark = darkColors();
    return brightness == ThemeMode::dark ? dark : light;
}

// The colours are set first because the palette and the style sheet are derived from them. Nothing
// is applied to the program here; StationApp::_applyTheme does that with the result.
Theme buildTheme(ThemeMode brightness) {
    Theme theme;
    theme.mode = brightness;
    theme.colors = themeColors(brightness);
    theme.palette = paletteOf(theme.colors);
    // Looked up once and used for both the font and the sheet's rule for all widgets, so the two
    // name the same family.
    const QString family = themeFontFamily();
    theme.font = QFont(family);
    // A size in pixels, like the font sizes in the style sheet, so both follow the same unit. It
    // applies where the sheet gives no size of its own.
    theme.font.setPixelSize(14);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Amounts line up in columns.
    theme.font.setFeature(QFont::Tag("tnum"), 1);
#endif
    theme.styleSheet = styleSheetOf(theme.colors, family);
    return theme;
}

} // namespace movani
