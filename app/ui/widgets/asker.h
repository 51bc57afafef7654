// The one way screens ask a person something or tell them something: a confirmation dialog and a
// message bar at the bottom of the window. The registry holds one asker; tests put in their own
// and answer the questions themselves.
#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include "state/holders.h"

class QWidget;

namespace movani {

class MessageBar;

struct ConfirmRequest {
    QString title;
    QString text;
    QString confirmLabel;
    bool danger = false;
};

// One line of text asked for: a title, the field's label, and whether it is a money field.
struct AskRequest {
    QString title;
    QString label;
    bool money = false;
};

class Asker {
public:
    virtual ~Asker() = default;
    // True only when the person picks the confirm button; any other way out is false.
    virtual QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) = 0;
    // The text typed, or nothing when the person cancels or closes the dialog.
    virtual QCoro::Task<std::optional<QString>> ask(QWidget* context, AskRequest request) = 0;
    // Replaces the message shown, if any, with this one.
    virtual void showMessage(QWidget* context, const QString& text, bool error) = 0;
    // Takes down the message shown when it is an error that has stopped being true.
    virtual void clearError() {}
};

// The real dialogs and message bars.
class WidgetAsker : public Asker {
public:
    QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> ask(QWidget* context, AskRequest request) override;
    void showMessage(QWidget* context, const QString& text, bool error) override;
    void clearError() override;

private:
    QPointer<MessageBar> _shown;
};

// The registry's asker: the real one until something else is put in.
class AskerHolder {
public:
    Asker& asker() { return *_asker; }
    void replace(std::unique_ptr<Asker> asker) { _asker = std::move(asker); }

private:
    std::unique_ptr<Asker> _asker = std::make_unique<WidgetAsker>();
};

extern const HolderKey<AskerHolder> askerHolder;

// How long a message stays up.
inline constexpr int kMessageMs = 3000;
inline constexpr int kErrorMessageMs = 6000;

void showMessage(HolderRegistry& registry, QWidget* context, const QString& text,
                 bool error = false);
void clearErrorMessage(HolderRegistry& registry);
QCoro::Task<bool> confirm(HolderRegistry& registry, QWidget* context, QString title, QString text,
                          QString confirmLabel, bool danger = false);
QCoro::Task<std::optional<QString>> ask(HolderRegistry& registry, QWidget* context, QString title,
                                        QString label, bool money = false);

} // namespace movani
