#include "ui/widgets/asker.h"

#include <QCoroSignal>

#include "ui/widgets/ask_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/message_bar.h"

namespace movani {

const HolderKey<AskerHolder> askerHolder{
    [](HolderRegistry&) { return std::make_unique<AskerHolder>(); }};

QCoro::Task<bool> WidgetAsker::confirm(QWidget* context, ConfirmRequest request) {
    // Lives in this frame, so the answer arrives even when the dialog dies with its window.
    ConfirmAnswer answer;
    auto* dialog = new ConfirmDialog(context, request);
    QObject::connect(dialog, &QDialog::finished, &answer,
                     [&answer](int result) { answer.give(result == QDialog::Accepted); });
    QObject::connect(dialog, &QObject::destroyed, &answer, [&answer] { answer.give(false); });
    dialog->open();
    const bool yes = co_await qCoro(&answer, &ConfirmAnswer::given);
    co_return yes;
}

QCoro::Task<std::optional<QString>> WidgetAsker::ask(QWidget* context, AskRequest request) {
    TextAnswer answer;
    auto* dialog = new AskDialog(context, request);
    QObject::connect(dialog, &AskDialog::answered, &answer,
                     [&answer](const QString& text) { answer.give(text); });
    QObject::connect(dialog, &QDialog::rejected, &answer, [&answer] { answer.give(std::nullopt); });
    QObject::connect(dialog, &QObject::destroyed, &answer,
                     [&answer] { answer.give(std::nullopt); });
    dialog->open();
    std::optional<QString> text = co_await qCoro(&answer, &TextAnswer::given);
    co_return text;
}

void WidgetAsker::showMessage(QWidget* context, const QString& text, bool error) {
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
