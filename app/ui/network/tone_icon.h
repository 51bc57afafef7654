// An icon whose colour carries meaning: green for online and good, amber for offline, otherwise
// muted; it follows the theme in force.
#pragma once

#include "ui/widgets/icons.h"

namespace movani {

enum class Tone { muted, good, offline };

class ToneIcon : public IconLabel {
    Q_OBJECT
public:
    ToneIcon(Icon icon, Tone tone, int size, QWidget* parent = nullptr);
    void setLook(Icon icon, Tone tone);
    Icon icon() const { return _shown; }
    Tone tone() const { return _tone; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _paint();
    Icon _shown;
    Tone _tone;
};

// The cloud of the status bar and the network screen: crossed out in amber when offline, otherwise
// a cloud with a tick in green.
void showCloud(ToneIcon& icon, std::optional<bool> online);

} // namespace movani
