// One person on the lock screen: a round avatar with initials, the name, and "No PIN yet" when
// the pack has no PIN for them. Tapping it picks the person.
#pragma once

#include <QAbstractButton>

#include "data/roster_pack.h"

class QLabel;

namespace movani {

// A round badge with a person's initials.
QLabel* initialsAvatar(const StaffMember& person, int size, QWidget* parent = nullptr);

class StaffTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit StaffTile(const StaffMember& person, QWidget* parent = nullptr);
    const StaffMember& person() const { return _person; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    StaffMember _person;
};

} // namespace movani
