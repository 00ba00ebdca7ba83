// The idle bench's yardstick: a Qt window of the room picture's size that
// does nothing, so what any Qt program costs at rest on the same X server
// can be told from what Zelmic adds.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle yardstick"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
