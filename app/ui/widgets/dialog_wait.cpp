#include "ui/widgets/dialog_wait.h"

#include <QCoroSignal>
#include <QDialog>

namespace movani {

QCoro::Task<int> runDialog(QDialog* dialog, std::function<void(int result)> onFinished) {
    // Lives in this frame, so the ending arrives even when the dialog dies with its window.
    DialogEnding ending;
    QObject::connect(dialog, &QDialog::finished, &ending,
                     [&ending, onFinished = std::move(onFinished)](int result) {
                         if (onFinished) onFinished(result);
                         ending.give(result);
                     });
    QObject::connect(dialog, &QObject::destroyed, &ending,
                     [&ending] { ending.give(QDialog::Rejected); });
    dialog->open();
    const int result = co_await qCoro(&ending, &DialogEnding::given);
    co_return result;
}

} // namespace movani
