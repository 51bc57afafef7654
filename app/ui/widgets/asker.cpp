/*
 * Asks questions and shows messages through whichever asker the registry holds. The free functions
 * pack their arguments into a request and pass it on; the widget asker opens a dialog, waits for
 * it without blocking the event loop, and turns its result into an answer.
 */
#include "ui/widgets/asker.h"

#include <QLineEdit>

#include "ui/widgets/ask_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/dialog_wait.h"
#include "ui/widgets/message_bar.h"

namespace movani {

const HolderKey<AskerHolder> askerHolder{
    [](HolderRegistry&) { return std::make_unique<AskerHolder>(); }};

QCoro::Task<bool> WidgetAsker::confirm(QWidget* context, ConfirmRequest request) {
    const int result = co_await runDialog(new ConfirmDialog(context, request));
    // Cancelling, or losing the dialog with its window, gives another result and so counts as no.
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> WidgetAsker::ask(QWidget* context, AskRequest request) {
    auto* dialog = new AskDialog(context, request);
    std::optional<QString> text;
    // The dialog deletes itself on closing, so the field is read in the callback, while it still
    // lives, and not after the wait.
    co_await runDialog(dialog, [&text, dialog](int result) {
        // An empty field answered with OK gives an empty string, which differs from the nothing of
        // a cancelled dialog.
        if (result == QDialog::Accepted) text = dialog->field()->text();
    });
    co_return text;
}

void WidgetAsker::showMessage(QWidget* context, const QString& text, bool error) {
    // The guarded pointer turns null once the bar is deleted, so a bar already gone is skipped.
    if (_shown) _shown->dismiss();
    _shown = new MessageBar(context, text, error);
}

void WidgetAsker::clearError() {
    if (_shown && _shown->isError()) _shown->dismiss();
}

void clearErrorMessage(HolderRegistry& registry) {
    registry.use(askerHolder).asker().clearError();
}

void showMessage(HolderRegistry& registry, QWidget* context, const QString& text, bool error) {
    registry.use(askerHolder).asker().showMessage(context, text, error);
}

QCoro::Task<bool> confirm(HolderRegistry& registry, QWidget* context, QString title, QString text,
                          QString confirmLabel, bool danger) {
    // The strings arrive by value, so the coroutine owns them however long the person takes.
    ConfirmRequest request{std::move(title), std::move(text), std::move(confirmLabel), danger};
    Asker& asker = registry.use(askerHolder).asker();
    const bool yes = co_await asker.confirm(context, std::move(request));
    co_return yes;
}

QCoro::Task<std::optional<QString>> ask(HolderRegistry& registry, QWidget* context, QString title,
                                        QString label, bool money) {
    AskRequest request{std::move(title), std::move(label), money};
    Asker& asker = registry.use(askerHolder).asker();
    std::optional<QString> text = co_await asker.ask(context, std::move(request));
    co_return text;
}

} // namespace movani
