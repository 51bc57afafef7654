#include "host_platform.h"

#include <windows.h>

#include <objbase.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "command_line_windows.h"
#include "console_windows.h"
#include "title_bar_windows.h"

namespace movani {
namespace {

// The program's icon in MovaniStation.rc.
constexpr int kIconResource = 101;

// Re-applies the title-bar theme when Windows says the colours changed. Owned by the window, so
// it is removed with it.
class ThemeFollower : public QObject, public QAbstractNativeEventFilter {
public:
    ThemeFollower(QWidget& window, HWND handle) : QObject(&window), _handle(handle) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ThemeFollower() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd == _handle && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
            applyTitleBarTheme(_handle);
        }
        // Windows and Qt still see the message.
        return false;
    }

private:
    HWND _handle;
};

} // namespace

ProcessScope::ProcessScope() {
    attachConsole();
    // Qt's window and the print dialog need a single-threaded apartment on this thread.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _com = SUCCEEDED(result);
}

ProcessScope::~ProcessScope() {
    if (_com) CoUninitialize();
}

std::vector<std::string> hostArguments(int, char**) {
    return processArguments();
}

void dressMainWindow(QWidget& window) {
    // winId() makes the native window now, so the attribute is set before it is first shown.
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource))) {
        window.setWindowIcon(QIcon(QPixmap::fromImage(QImage::fromHICON(icon))));
    }
    applyTitleBarTheme(handle);
    new ThemeFollower(window, handle);
}

} // namespace movani
