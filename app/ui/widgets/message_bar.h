// The transient bar at the bottom of the window: 3 seconds for news, 6 for an error.
#pragma once

#include <QLabel>
#include <QTimer>

namespace movani {

// A widget with this property true is never covered by a message (the pay button).
inline constexpr const char* kKeepClear = "keepClear";

class MessageBar : public QLabel {
    Q_OBJECT
public:
    MessageBar(QWidget* context, const QString& text, bool error);
    bool isError() const { return _error; }
    // How long it stays up, in milliseconds.
    int durationMs() const { return _timer.interval(); }
    // Takes it down at once.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
    bool _error;
    QTimer _timer;
};

} // namespace movani
