// The picture of a window before its theme changed, laid over it and faded out, so the switch
// reads as one smooth change rather than a flash of restyled screens.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace movani {

inline constexpr int kThemeFadeMilliseconds = 200;

class ThemeFade : public QWidget {
    Q_OBJECT
public:
    // Covers `window` with `before` and fades it from fully shown to gone, then deletes itself.
    // A fade still running on `window` ends at once, its picture being part of `before`.
    static ThemeFade* start(QWidget* window, QPixmap before);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeFade(QWidget* window, QPixmap before);
    QPixmap _before;
};

} // namespace movani
