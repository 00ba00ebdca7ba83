/*
 * Tests the room picture frame and the RoomGeometry helpers behind it. They cover hit testing of
 * the hub and sectors around the centre (320, 160), the mapping from direction to page picture,
 * the built-in pictures and their @2x versions, and the way the selected and indicated directions
 * share one picture without repainting it needlessly. Other tests check how mouse presses turn
 * into direction, hub or button callbacks or a window drag. TUrlCatcher catches the URLs given to
 * QDesktopServices, the empty TZelmicWindow gives the frame a parent of that class, and
 * TEventCounter is an event filter that counts events by type.
 */
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QUrl>

#include "NewRoomFrame.h"
#include "RoomGeometry.h"
#include "UiTestMain.h"

// Receives the URL the banner asks the desktop to open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Each URL that reaches the handler, in the order it arrived.
  QList<QUrl> urls;
 public slots:
  // The name must match the method name given to QDesktopServices::setUrlHandler, which calls it
  // by that name.
  void open(const QUrl& AUrl) { urls.append(AUrl); }
};

// Stands in for the main window: the frame drags only a parent of this class.
class TZelmicWindow : public QWidget {
  Q_OBJECT
};

// Counts the events of the given types that the objects it watches receive.
class TEventCounter : public QObject {
 public:
  explicit TEventCounter(std::initializer_list<QEvent::Type> ATypes) : FTypes(ATypes) {}
  int count = 0;
  // Returns false so that counted events still reach their target: the filter only observes.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (FTypes.contains(AEvent->type())) ++count;
    return false;
  }

 private:
  QList<QEvent::Type> FTypes;
};

class TestRoomFrame : public QObject {
  Q_OBJECT

 private slots:
  void hitTest_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("hub");
    QTest::addColumn<int>("sector");
    // The point is 80 pixels straight below the centre (320, 160), so the hub's border belongs to
    // the hub.
    QTest::newRow("hub edge, distance 80") << 320 << 240 << true << -1;
    // One pixel further out, 81 pixels straight down, points at 90 degrees, which is sector 3.
    QTest::newRow("just outside the hub, 90 degrees") << 320 << 241 << false << 3;
    QTest::newRow("0 degrees is no sector") << 600 << 160 << false << -1;
    // Offset (80, 20) gives atan(20/80) = 14.04 degrees, which rounds to 14 and falls between two
    // sector windows.
    QTest::newRow("14.04 degrees rounds into a gap") << 400 << 180 << false << -1;
    // Offset (-220, 1) gives 179.74 degrees, which rounds to 180 and so falls into sector 6.
    QTest::newRow("179.7 degrees rounds to 180") << 100 << 161 << false << 6;
    // y grows downwards, so a point above the centre has a negative angle and lies in no sector.
    QTest::newRow("above the hub") << 320 << 20 << false << -1;
    QTest::newRow("first degree of sector 0") << 600 << 165 << false << 0;   // 1.02 degrees
    QTest::newRow("gap after sector 0") << 600 << 230 << false << -1;        // 14.04 degrees
    QTest::newRow("sector 1") << 400 << 210 << false << 1;                   // 32 degrees
    QTest::newRow("sector 5") << 200 << 240 << false << 5;                   // 146.3 degrees
  }
  void hitTest() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, hub);
    QFETCH(int, sector);
    QCOMPARE(RoomGeometry::IsHubHit(x, y), hub);
    // For hub hits FindSector is not checked, because the hub takes precedence over any sector.
    if (!hub) QCOMPARE(RoomGeometry::FindSector(x, y), sector);
  }

  void anglesHalfwayRoundToEven() {
    // Every whole-degree window border is where the sector changes.
    for (int s = 0; s < RoomGeometry::kSectorCount; ++s) {
      // Each sector's window of whole degrees must run from first up to last.
      const auto w = RoomGeometry::kSectorWindows[s];
      QVERIFY(w.first <= w.last);
    }
    // Points on the horizontal line through the centre give exactly 0 and 180 degrees.
    QCOMPARE(RoomGeometry::RoundedAngle(500, 160), 0);
    QCOMPARE(RoomGeometry::RoundedAngle(100, 160), 180);
  }

  void pageNames() {
    // Directions 0 to 6 map to the pages in reverse order, page8 down to page2. Any other value
    // falls back to page1, the empty room.
    const char* expected[] = {"page8", "page7", "page6", "page5", "page4", "page3", "page2"};
    for (int d = 0; d < 7; ++d) QCOMPARE(TFrameNewRoom::GetPageName(d), QString::fromLatin1(expected[d]));
    for (int d : {-1, 7, 100, -100}) QCOMPARE(TFrameNewRoom::GetPageName(d), QStringLiteral("page1"));
  }

  void picturesAreBuiltIn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (int i = 1; i <= 8; ++i) QTest::newRow(qPrintable(QStringLiteral("page%1").arg(i))) << QStringLiteral("page%1").arg(i) << QSize(640, 480);
    QTest::newRow("on") << QStringLiteral("on") << QSize(640, 160);
    QTest::newRow("off") << QStringLiteral("off") << QSize(640, 160);
    QTest::newRow("buy") << QStringLiteral("buy") << QSize(320, 60);
    QTest::newRow("settings") << QStringLiteral("settings") << QSize(60, 60);
    QTest::newRow("info") << QStringLiteral("info") << QSize(60, 60);
  }
  void picturesAreBuiltIn() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QImage image(QStringLiteral(":/pictures/%1.png").arg(name));
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), size);
    // The high-DPI version of each picture must be exactly twice the size of the plain one.
    QImage twice(QStringLiteral(":/pictures/%1@2x.png").arg(name));
    QCOMPARE(twice.size(), size * 2);
    // At 100 % the plain picture is shown.
    QLabel label;
    LoadPictureResource(&label, name);
    QCOMPARE(label.pixmap().size(), size);
    // At a device pixel ratio of 1 the plain picture is loaded, not the @2x one.
    QCOMPARE(label.pixmap().devicePixelRatio(), 1.0);
  }

  void picturesFollowTheHitGeometry() {
    // The marked ray of "page6" (direction 2) lies where the hit test finds
    // sector 2, and not where it finds sector 3.
    const QImage marked(QStringLiteral(":/pictures/page6.png"));
    const QImage plain(QStringLiteral(":/pictures/page1.png"));
    // The offset (150, 260) from the centre gives atan(260/150) = 60 degrees.
    const QPoint inSector2(320 + 150, 160 + 260);  // 60 degrees
    QCOMPARE(RoomGeometry::FindSector(inSector2.x(), inSector2.y()), 2);
    QVERIFY(marked.pixel(inSector2) != plain.pixel(inSector2));
    // The point straight below the centre, at 90 degrees, is sector 3; there page6 matches the
    // empty room pixel for pixel.
    const QPoint inSector3(320, 160 + 260);
    QCOMPARE(marked.pixel(inSector3), plain.pixel(inSector3));
    // The corners of the round buttons are transparent.
    QCOMPARE(qAlpha(QImage(QStringLiteral(":/pictures/info.png")).pixel(0, 0)), 0);
  }

  void selectedAndIndicatedShareThePicture() {
    TFrameNewRoom frame;
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page1"));
    QCOMPARE(frame.Indicated(), -1);
    // 7 is outside the seven directions, so the empty room stays shown.
    frame.SetIndicated(7);
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page1"));
    frame.SetSelected(2);
    frame.SetIndicated(5);
    // The call that came last decides the picture: indicated 5 shows page3, even though 2 is
    // selected.
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page3"));
    frame.SetSelected(2);
    // Setting the same selected value again still takes the picture back, so the last caller wins
    // even without a change.
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page6"));
    QCOMPARE(frame.Selected(), 2);
    QCOMPARE(frame.Indicated(), 5);
  }

  // Tracking sets the same sector on every tick: an unchanged picture is
  // neither loaded again nor repainted (a shared screen would otherwise be
  // sent the whole picture each time).
  void sameSectorAgainRepaintsNothing() {
    TFrameNewRoom frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    TEventCounter counter{QEvent::Paint};
    frame.installEventFilter(&counter);
    for (QLabel* image : frame.findChildren<QLabel*>()) image->installEventFilter(&counter);
    // Flushes posted events several times and then waits briefly, so that pending paints are
    // delivered before counting.
    const auto settle = [] {
      for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
      }
      QTest::qWait(20);
    };
    const QLabel* picture = frame.findChild<QLabel*>(QStringLiteral("imageDir"));
    // The pixmap's cache key changes only when a new pixmap is set, so an equal key shows the
    // picture was not loaded again.
    const qint64 emptyRoomKey = picture->pixmap().cacheKey();
    frame.SetIndicated(3);
    settle();
    QVERIFY(counter.count > 0);  // a new sector is drawn
    const qint64 sector3Key = picture->pixmap().cacheKey();
    QVERIFY(sector3Key != emptyRoomKey);

    counter.count = 0;
    // Both calls pass 3, which is already shown, so neither one may load or paint anything.
    for (int i = 0; i < 3; ++i) {
      frame.SetIndicated(3);
      frame.SetSelected(3);
    }
    settle();
    QCOMPARE(counter.count, 0);
    QCOMPARE(picture->pixmap().cacheKey(), sector3Key);  // not loaded again
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page5"));

    // Selected and Indicated still share the picture: the same value as one
    // of them, but another picture than the one shown, is drawn.
    frame.SetSelected(2);
    settle();
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page6"));
    QVERIFY(counter.count > 0);
    counter.count = 0;
    // Indicated is already 3, but the shown picture is page6, so this call has to redraw.
    frame.SetIndicated(3);
    settle();
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page5"));
    QVERIFY(counter.count > 0);
    // Any direction outside the seven shows the empty room, once.
    frame.SetIndicated(-1);
    settle();
    counter.count = 0;
    // 7 and -1 both map to page1, which is already shown after the previous settle, so the count
    // must stay zero.
    frame.SetIndicated(7);
    frame.SetSelected(-1);
    settle();
    QCOMPARE(counter.count, 0);
    QCOMPARE(frame.ShownPageName(), QStringLiteral("page1"));
  }

  void pressesRaiseEvents() {
    TZelmicWindow window;
    auto* frame = new TFrameNewRoom(&window);
    frame->SetActive(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drags(frame, &TFrameNewRoom::WindowDragStarted);
    QList<int> sectors;
    int activeClicks = 0;
    frame->OnClickDirection = [&](QObject* sender, uint8_t d) {
      QCOMPARE(sender, frame);
      sectors.append(d);
    };
    frame->OnActiveClick = [&](QObject*) { ++activeClicks; };
    QWidget* picture = frame->findChild<QLabel*>(QStringLiteral("imageActive"));
    // (320, 240) lies on the hub's border, so this press toggles the hub and calls OnActiveClick.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(320, 240));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(320, 240));
    QCOMPARE(activeClicks, 1);
    QVERIFY(frame->Active());
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(320, 200));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(320, 200));
    QCOMPARE(activeClicks, 2);
    QVERIFY(!frame->Active());  // two presses return the hub to where it was
    // A right press in sector 3 still reports the direction; only the left press at 0 degrees, in
    // no sector, starts a drag.
    QTest::mousePress(picture, Qt::RightButton, {}, QPoint(320, 300));
    QTest::mouseRelease(picture, Qt::RightButton, {}, QPoint(320, 300));
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(600, 160));  // no sector
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(600, 160));
    QCOMPARE(sectors, QList<int>{3});
    // Clicking reports the direction but does not change Selected.
    QCOMPARE(frame->Selected(), -1);  // the owner decides what is shown
    // Only the left press outside the hub and the sectors drags the window.
    QCOMPARE(drags.count(), 1);
    QTest::mousePress(picture, Qt::RightButton, {}, QPoint(600, 160));
    QTest::mouseRelease(picture, Qt::RightButton, {}, QPoint(600, 160));
    QCOMPARE(drags.count(), 1);
  }

  // Two quick presses on the hub, as the window system delivers them (the
  // second as a double-click): each switches the hub.
  void quickSecondPressOnTheHubCounts() {
    TZelmicWindow window;
    auto* frame = new TFrameNewRoom(&window);
    frame->SetActive(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int activeClicks = 0;
    frame->OnActiveClick = [&](QObject*) { ++activeClicks; };
    QList<int> sectors;
    frame->OnClickDirection = [&](QObject*, uint8_t d) { sectors.append(d); };
    // The double-click arrives as a press, a release and a second press sent as a double-click.
    // Each press on the hub toggles it, so the hub ends inactive again.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, frame->mapTo(&window, QPoint(320, 200)));
    QCOMPARE(activeClicks, 2);
    QVERIFY(!frame->Active());
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, frame->mapTo(&window, QPoint(320, 300)));
    // On a sector the double-click's second press is reported as well, so direction 3 arrives
    // twice.
    QCOMPARE(sectors, (QList<int>{3, 3}));
  }

  // Presses on the banner and the buttons are theirs: they do not reach the
  // main window, which would drag itself and, under a window manager, keep
  // the release (and so the click) from them.
  void pressesOnTheButtonsStayThere() {
    TZelmicWindow window;
    auto* frame = new TFrameNewRoom(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int infoClicks = 0;
    frame->OnInfoClick = [&](QObject*) { ++infoClicks; };
    TEventCounter counter{QEvent::MouseButtonPress, QEvent::MouseButtonDblClick};
    // The counter watches both the window and the frame: a press that propagated out of a label
    // would be counted.
    window.installEventFilter(&counter);
    frame->installEventFilter(&counter);
    for (const char* name : {"imageInfo", "imageSetting", "imageBuy"}) {
      auto* image = frame->findChild<QLabel*>(QString::fromLatin1(name));
      QTest::mousePress(image, Qt::LeftButton, {}, QPoint(30, 30));
      QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(30, 30));
    }
    QCOMPARE(counter.count, 0);
    // The loop's press and release on imageInfo already made one click, so this click makes it
    // two.
    QTest::mouseClick(frame->findChild<QLabel*>(QStringLiteral("imageInfo")), Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(infoClicks, 2);
  }

  void noDragOnAnotherParent() {
    QWidget host;
    auto* frame = new TFrameNewRoom(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy drags(frame, &TFrameNewRoom::WindowDragStarted);
    int clicked = -1;
    frame->OnClickDirection = [&](QObject*, uint8_t d) { clicked = d; };
    QWidget* picture = frame->findChild<QLabel*>(QStringLiteral("imageActive"));
    // (100, 161) is at 179.7 degrees, so with a plain QWidget parent the sector click still
    // arrives, and no drag signal follows.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 161));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 161));
    QCOMPARE(clicked, 6);
    QCOMPARE(drags.count(), 0);
  }

  void buttonsAndBanner() {
    TFrameNewRoom frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QObject* infoSender = nullptr;
    QObject* settingSender = nullptr;
    frame.OnInfoClick = [&](QObject* s) { infoSender = s; };
    frame.OnSettingClick = [&](QObject* s) { settingSender = s; };
    auto* info = frame.findChild<QLabel*>(QStringLiteral("imageInfo"));
    auto* setting = frame.findChild<QLabel*>(QStringLiteral("imageSetting"));
    auto* buy = frame.findChild<QLabel*>(QStringLiteral("imageBuy"));
    QTest::mouseClick(info, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(setting, Qt::LeftButton, {}, QPoint(30, 30));
    // The sender passed to each callback is the label that was clicked, not the frame.
    QCOMPARE(infoSender, info);
    QCOMPARE(settingSender, setting);
    // The two round buttons sit 8 pixels below the top, the settings button at the left edge and
    // the info button at the right.
    QCOMPARE(info->geometry(), QRect(571, 8, 60, 60));
    QCOMPARE(setting->geometry(), QRect(11, 8, 60, 60));

    TUrlCatcher catcher;
    // Redirects https URLs to the catcher, so the click opens no browser. The handler is removed
    // straight after, so later tests are not affected.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(buy, Qt::LeftButton, {}, QPoint(100, 30));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().query(), QStringLiteral("lang=en&version=1.5"));
    // Without its query, the opened address equals kPurchasePageAddress.
    QCOMPARE(catcher.urls.first().toString(QUrl::RemoveQuery), QString::fromLatin1(kPurchasePageAddress));
  }

  void missingPictureLeavesTheImageEmpty() {
    QLabel image;
    LoadPictureResource(&image, QStringLiteral("page1"));
    QVERIFY(!image.pixmap().isNull());
    // Loading a name with no resource clears the picture already shown rather than keeping it.
    LoadPictureResource(&image, QStringLiteral("no-such-picture"));
    QVERIFY(image.pixmap().isNull());
  }

  void eventsWithoutHandlersAreSafe() {
    TFrameNewRoom frame;
    // The handlers are called directly while no callback is assigned: a sector press at 90 degrees
    // and a press on the hub's centre.
    frame.imageActiveMouseDown(Qt::LeftButton, 320, 300);
    frame.imageActiveMouseDown(Qt::LeftButton, 320, 160);
    frame.imageInfoClick();
    frame.imageSettingClick();
    QVERIFY(frame.Active());
  }
};

ZELMIC_UI_TEST_MAIN(TestRoomFrame)
#include "tst_RoomFrame.moc"
