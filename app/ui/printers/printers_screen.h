// The "Printers" destination: the printers the back office set up for this counter, a test page
// on each, and the cash drawer. Nothing is edited here.
#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QWidget>

#include "printing/printer_profile.h"
#include "state/station_state.h"
#include "ui/screen_services.h"

class QPushButton;

namespace movani {

class ScreenPage;

class PrintersScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrintersScreen(ScreenServices services, QWidget* parent = nullptr);

private:
    void _render(const StationState& state);
    QWidget* _card(const PrinterProfile& printer, QWidget* parent);
    // A test page on `printer`, or the drawer when none; the button is busy meanwhile.
    QCoro::Task<> _print(QPushButton* button, std::optional<PrinterProfile> printer);

    ScreenServices _s;
    ScreenPage* _page;
    std::shared_ptr<const RosterPack> _shownPack;
};

} // namespace movani
