/*
 * Draws a staff member as a button made of an avatar, a name and, where there is no PIN verifier,
 * a short note. The labels are children lying on the surface that paintEvent() fills, while
 * QAbstractButton handles the press, so a pick reaches the owner as its clicked signal. The avatar
 * is a free function because the PIN view shows it too, in a larger size.
 */
#include "ui/lock/staff_tile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include "ui/widgets/plain_label.h"

namespace movani {

QLabel* initialsAvatar(const StaffMember& person, int size, QWidget* parent) {
    auto* avatar = plainLabel(QString::fromStdString(person.initials()), parent);
    avatar->setObjectName("avatar");
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(size, size);
    // Half the size as radius turns the square into a circle, and the letters take two fifths of
    // it in whole pixels: 56 gives 28 and 22, 72 gives 36 and 28.
    avatar->setStyleSheet(QString("QLabel#avatar { border-radius: %1px; font-weight: 700;"
                                  " font-size: %2px; background: palette(highlight);"
                                  " color: palette(highlighted-text); }")
                              .arg(size / 2)
                              .arg(size * 2 / 5));
    return avatar;
}

StaffTile::StaffTile(const StaffMember& person, QWidget* parent)
    : QAbstractButton(parent), _person(person) {
    setObjectName("staffTile");
    setProperty("userId", QString::fromStdString(person.userId));
    setAccessibleName(QString::fromStdString(person.name));
    setCursor(Qt::PointingHandCursor);
    // TileFlow counts its columns with the same 140, so the two numbers must change together.
    setFixedWidth(140);
    setMinimumHeight(150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 14, 10, 12);
    layout->setSpacing(6);
    layout->addWidget(initialsAvatar(person, 56, this), 0, Qt::AlignHCenter);
    auto* name = plainLabel(this);
    name->setObjectName("tileName");
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    // At most two lines: the name is cut to about two lines' width, then wrapped.
    QFontMetrics metrics(name->font());
    QString full = QString::fromStdString(person.name);
    // The 140 pixel tile less a margin of 10 on each side leaves 120 for a line. Two lines less 24
    // give 216, some slack for a first line that breaks early at a word.
    name->setText(metrics.elidedText(full, Qt::ElideRight, 2 * 120 - 24));
    name->setMaximumHeight(2 * metrics.lineSpacing() + 2);
    name->setToolTip(plainToolTip(full));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(name);
    // The note does not disable the tile; a person without a PIN can still be picked.
    if (!person.pinVerifier) {
        auto* noPin = plainLabel("No PIN yet", this);
        noPin->setObjectName("noPinYet");
        noPin->setAlignment(Qt::AlignHCenter);
        noPin->setProperty("role", "small-muted");
        layout->addWidget(noPin);
    }
    layout->addStretch(1);
}

void StaffTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window's palette is the theme's: under a style sheet a child keeps the toolkit's own.
    const QPalette& theme = window()->palette();
    // Pressed is tested first, because a tile held down with the mouse is under it too and would
    // otherwise get the weaker shade.
    QColor fill = theme.color(QPalette::AlternateBase);
    if (isDown())
        fill = fill.darker(110);
    else if (underMouse() || hasFocus())
        fill = fill.darker(104);
    painter.setPen(QPen(theme.color(QPalette::Mid), 1));
    painter.setBrush(fill);
    // The inset of half a pixel centres the 1 pixel outline on whole pixels; without it,
    // antialiasing would blur the line and its outer half would fall outside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void StaffTile::keyPressEvent(QKeyEvent* event) {
    // A tile is picked with Enter as well as Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button's own click, so the keyboard sends the same signal as the mouse.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace movani
