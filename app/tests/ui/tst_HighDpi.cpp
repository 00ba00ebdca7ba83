// The room frame on a screen scaled to 200 %: every picture comes from its
// twice-sized twin, shown at the picture's own size, so lines stay sharp.
#include <QLabel>
#include <QPixmap>
#include <QtTest>

#include "NewRoomFrame.h"
#include "ZelmicApplication.h"

class TestHighDpi : public QObject {
  Q_OBJECT

 private slots:
  void picturesAreDrawnAtTwiceTheSize() {
    // The ratio is 2 only because main sets QT_SCALE_FACTOR before the application exists; at any
    // other ratio none of the sizes below would double.
    QCOMPARE(qGuiApp->devicePixelRatio(), 2.0);
    TFrameNewRoom frame;
    frame.SetActive(true);
    frame.SetSelected(2);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.size(), QSize(640, 480));
    // Each pair holds a label's object name and the size its picture takes on screen, in
    // device-independent pixels.
    const QList<std::pair<const char*, QSize>> images{{"imageDir", {640, 480}},   {"imageActive", {640, 160}},
                                                      {"imageBuy", {320, 60}},    {"imageSetting", {60, 60}},
                                                      {"imageInfo", {60, 60}}};
    for (const auto& [name, size] : images) {
      const QPixmap picture = frame.findChild<QLabel*>(QString::fromLatin1(name))->pixmap();
      QVERIFY2(!picture.isNull(), name);
      QCOMPARE(picture.devicePixelRatio(), 2.0);
      // For imageBuy, a 320×60 picture is backed by a 640×120 pixmap; its device-independent size
      // divides that back by the ratio.
      QCOMPARE(picture.size(), size * 2);
      QCOMPARE(picture.deviceIndependentSize().toSize(), size);
    }
  }
};

int main(int argc, char** argv) {
  // Both variables are read when the application is constructed, so they must be set before the
  // line that creates it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  TZelmicApplication app(argc, argv);
  TestHighDpi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_HighDpi.moc"
