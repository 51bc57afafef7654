// The anchor of the start-up benchmark: the smallest Qt window program, with the same probe as
// the counter's program (MOVANI_STARTUP_PROBE: one line once the window is first drawn, then end).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/drawn_probe.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    movani::DrawnProbe::installIfAsked("bare", "window drawn");
    QWidget window;
    window.setObjectName("bare");
    window.setGeometry(10, 10, 1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("A bare Qt window"));
    window.show();
    return application.exec();
}
