// The PIN pad: six circles, ten digit keys, delete and sign-in; the keyboard works too (digits,
// Backspace, Enter). While a PIN is being checked every key is ignored.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/lock/lock_texts.h"

class QPushButton;
class QLabel;

namespace movani {

class PinPad : public QWidget {
    Q_OBJECT
public:
    // `onSubmit` gets a PIN of 4 to 6 digits; the pad is already empty then.
    explicit PinPad(std::function<void(std::string)> onSubmit, QWidget* parent = nullptr);

    void setBusy(bool busy);
    const std::string& digits() const { return _entry.digits(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _type(char digit);
    void _erase();
    void _submit();
    void _refresh();

    PinEntry _entry;
    std::function<void(std::string)> _onSubmit;
    std::vector<QLabel*> _circles;
    QWidget* _indicator = nullptr;
    std::vector<QPushButton*> _keys;
    QPushButton* _submitKey = nullptr;
    bool _focusAsked = false;
};

} // namespace movani
