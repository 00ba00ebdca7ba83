/*
 * Unit checks for the helpers behind the window: the text helpers, the single-instance lock and
 * the key classifier. Most use Qt Test's data rows, where a _data slot adds named columns and rows
 * and the matching slot fetches them by name and compares. The key tables pass a TInput to
 * KeyControl::Classify and check the TDecision fields. keyTable exercises the key-code path and
 * physicalKeys the scan-code path, so a new key rule needs rows in both.
 */
#include "KeyControl.h"
#include "SingleInstanceLock.h"
#include "UiTestMain.h"
#include "Utils.h"

using KeyControl::TAction;

class TestUtilsAndKeys : public QObject {
  Q_OBJECT

 private slots:
  // Each backslash becomes one underscore and an empty string stays empty; the instance lock name
  // comes back unchanged, so it holds no backslash.
  void replaceBackslashes() {
    QCOMPARE(ReplaceBackslashes(QStringLiteral("a\\b\\c")), QStringLiteral("a_b_c"));
    QCOMPARE(ReplaceBackslashes(QString()), QString());
    QCOMPARE(ReplaceBackslashes(QString::fromLatin1(kInstanceMutexName)), QString::fromLatin1(kInstanceMutexName));
  }

  void sameTrimmedText_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Together these rows pin the comparison: blanks and control characters at either end are
    // dropped, case folds only for a to z, inner spacing must match exactly, and a null string
    // equals one made only of blanks.
    QTest::newRow("lower case, blanks") << QStringLiteral(" visca protocol ") << QStringLiteral("VISCA Protocol") << true;
    QTest::newRow("control characters") << QStringLiteral("\tVISCA Protocol\r\n") << QStringLiteral("VISCA Protocol") << true;
    QTest::newRow("first word") << QStringLiteral("VISCA") << QStringLiteral("VISCA Protocol") << false;
    QTest::newRow("inner blank counts") << QStringLiteral("VISCA  Protocol") << QStringLiteral("VISCA Protocol") << false;
    QTest::newRow("no folding beyond a-z") << QStringLiteral("\u00e9") << QStringLiteral("\u00c9") << false;
    QTest::newRow("empty") << QString() << QStringLiteral("  ") << true;
  }
  void sameTrimmedText() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SameTrimmedText(a, b), same);
  }

  void singleInstanceWithinOneProcess() {
    // A lock description of its own is another holder, as another process would be.
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    // The process id keeps this lock name apart from other test runs sharing the temporary
    // directory.
    const QString name = QStringLiteral("zelmic-test-%1").arg(QCoreApplication::applicationPid());
    // The first call takes the lock and keeps it, so the Acquire below on the same name is refused
    // with -1 and a second check reports another instance.
    QVERIFY(IsSingleInstance(name));
    QCOMPARE(SingleInstanceLock::Acquire(name.toStdString()), -1);
    QVERIFY(!IsSingleInstance(name));
    // Removes the lock file so none stays behind under that name in the temporary directory.
    QFile::remove(QString::fromStdString(SingleInstanceLock::PathFor(name.toStdString())));
  }

  void readiness() {
    using KeyControl::IsReady;
    // The second argument is the time of the last nudge: 100 ms later is still too soon and 101 ms
    // later is ready.
    QVERIFY(!IsReady(1100, 1000));
    QVERIFY(IsReady(1101, 1000));
    // Across the wrap of the 32-bit tick count the elapsed time still counts:
    // 216 ms after a nudge just before the wrap the keys work again.
    QVERIFY(IsReady(200, 0xFFFFFFF0u));
    // 50 is only 66 ms after 0xFFFFFFF0 once the count wraps, too soon.
    QVERIFY(!IsReady(50, 0xFFFFFFF0u));
  }

  void keyTable_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("tracking");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("dp");
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("dz");
    QTest::addColumn<int>("sector");
    QTest::addColumn<bool>("store");
    const int N = int(TAction::Nudge), S = int(TAction::Sector), T = int(TAction::Step), X = int(TAction::None),
              P = int(TAction::StartStop);
    // Columns follow the order of the TInput braces in keyTable: key, keypad, Ctrl, ready,
    // tracking active and current direction, then the expected action, pan, tilt and zoom deltas,
    // sector and store flag. A pan or tilt nudge is 5 and a zoom nudge 500.
    QTest::newRow("Right nudges pan") << int(Qt::Key_Right) << false << false << true << false << 2 << N << 5 << 0 << 0 << -1 << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << false << false << true << false << -1 << N << -5 << 0 << 0 << -1 << false;
    QTest::newRow("Up") << int(Qt::Key_Up) << false << false << true << false << -1 << N << 0 << 5 << 0 << -1 << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << false << false << true << false << -1 << N << 0 << -5 << 0 << -1 << false;
    QTest::newRow("pad plus") << int(Qt::Key_Plus) << true << false << true << false << -1 << N << 0 << 0 << 500 << -1 << false;
    QTest::newRow("pad minus") << int(Qt::Key_Minus) << true << false << true << false << -1 << N << 0 << 0 << -500 << -1 << false;
    QTest::newRow("main plus is not a nudge") << int(Qt::Key_Plus) << false << false << true << false << -1 << X << 0 << 0 << 0 << -1 << false;
    // Not being ready or tracking blocks a nudge, and an arrow without Ctrl has no other use, so
    // the result is None.
    QTest::newRow("nudge too soon") << int(Qt::Key_Right) << false << false << false << false << 2 << X << 0 << 0 << 0 << -1 << false;
    QTest::newRow("arrow while tracking") << int(Qt::Key_Up) << false << false << true << true << 2 << X << 0 << 0 << 0 << -1 << false;
    // Space starts or stops whatever the readiness and tracking state.
    QTest::newRow("Space, not ready") << int(Qt::Key_Space) << false << false << false << true << -1 << P << 0 << 0 << 0 << -1 << false;
    // With no scan code the digit key itself picks the sector, counted from 0: key 3 gives 2 and
    // keypad 7 gives 6.
    QTest::newRow("digit 3") << int(Qt::Key_3) << false << false << true << false << -1 << S << 0 << 0 << 0 << 2 << false;
    QTest::newRow("pad 7") << int(Qt::Key_7) << true << false << true << true << -1 << S << 0 << 0 << 0 << 6 << false;
    QTest::newRow("Ctrl+3 stores") << int(Qt::Key_3) << false << true << true << false << -1 << S << 0 << 0 << 0 << 2 << true;
    QTest::newRow("digit too soon") << int(Qt::Key_1) << false << false << false << false << -1 << X << 0 << 0 << 0 << -1 << false;
    QTest::newRow("8 9 0 do nothing") << int(Qt::Key_8) << false << false << true << false << 2 << X << 0 << 0 << 0 << -1 << false;
    QTest::newRow("9") << int(Qt::Key_9) << true << false << true << false << 2 << X << 0 << 0 << 0 << -1 << false;
    QTest::newRow("0") << int(Qt::Key_0) << false << false << true << false << 2 << X << 0 << 0 << 0 << -1 << false;
    // Ctrl with Left or Right steps from the current direction, 2 to 1 or 3. At the ends 0 and 6
    // it is still a Step, but with sector -1. With no current direction (-1) nothing happens.
    QTest::newRow("Ctrl+Left steps") << int(Qt::Key_Left) << false << true << true << false << 2 << T << 0 << 0 << 0 << 1 << false;
    QTest::newRow("Ctrl+Right steps") << int(Qt::Key_Right) << false << true << true << true << 2 << T << 0 << 0 << 0 << 3 << false;
    QTest::newRow("Ctrl+Left at 0") << int(Qt::Key_Left) << false << true << true << true << 0 << T << 0 << 0 << 0 << -1 << false;
    QTest::newRow("Ctrl+Right at 6") << int(Qt::Key_Right) << false << true << true << false << 6 << T << 0 << 0 << 0 << -1 << false;
    QTest::newRow("Ctrl+Right, none chosen") << int(Qt::Key_Right) << false << true << true << false << -1 << X << 0 << 0 << 0 << -1 << false;
  }
  void keyTable() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, ctrl);
    QFETCH(bool, ready);
    QFETCH(bool, tracking);
    QFETCH(int, current);
    QFETCH(int, action);
    QFETCH(int, dp);
    QFETCH(int, dt);
    QFETCH(int, dz);
    QFETCH(int, sector);
    QFETCH(bool, store);
    // The braces fill TInput's leading members in order and leave alt and the scan code at their
    // defaults, so these rows go through the key-code path of SectorOf.
    const auto d = KeyControl::Classify({key, keypad, ctrl, ready, tracking, current});
    QCOMPARE(int(d.action), action);
    QCOMPARE(d.dp, dp);
    QCOMPARE(d.dt, dt);
    QCOMPARE(d.dz, dz);
    QCOMPARE(d.sector, sector);
    QCOMPARE(d.store, store);
  }

  // Keys from the window system carry their physical key (XKB keycode): the
  // main keyboard's digit keys choose sectors whatever the layout and Shift
  // make of them; the keypad counts as Num Lock makes it; Alt combinations
  // are system keys and do nothing.
  void physicalKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("sector");
    QTest::addColumn<bool>("store");
    const int N = int(TAction::Nudge), S = int(TAction::Sector), X = int(TAction::None), P = int(TAction::StartStop);
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
              pad = Qt::KeypadModifier;
    // Main-keyboard rows use keycodes 10 to 16 for the keys 1 to 7 and expect sectors 0 to 6 from
    // the keycode alone, whatever symbol the layout reports: the French 7 key reports È and still
    // gives sector 6.
    QTest::newRow("US 1") << int(Qt::Key_1) << none << 10u << S << 0 << false;
    QTest::newRow("US Shift+3") << int(Qt::Key_NumberSign) << shift << 12u << S << 2 << false;
    QTest::newRow("French unshifted 1 key") << int(Qt::Key_Ampersand) << none << 10u << S << 0 << false;
    QTest::newRow("French unshifted 7 key") << int(Qt::Key_Egrave) << none << 16u << S << 6 << false;
    QTest::newRow("French Shift+5 key") << int(Qt::Key_5) << shift << 14u << S << 4 << false;
    QTest::newRow("French Ctrl+2 key stores") << int(Qt::Key_Eacute) << ctrl << 11u << S << 1 << true;
    QTest::newRow("8 key") << int(Qt::Key_8) << none << 17u << X << -1 << false;
    QTest::newRow("French 0 key") << int(Qt::Key_Agrave) << none << 19u << X << -1 << false;
    // A digit symbol from a keycode outside that range picks no sector, because once a scan code
    // is set the key code is not used for sectors.
    QTest::newRow("a 1 from another key") << int(Qt::Key_1) << none << 38u << X << -1 << false;
    // With the keypad modifier the key code decides: Num Lock on gives digit 4 and sector 3, while
    // off gives Left, a nudge, or End, which does nothing.
    QTest::newRow("keypad 4, Num Lock on") << int(Qt::Key_4) << pad << 83u << S << 3 << false;
    QTest::newRow("keypad 4, Num Lock off: Left") << int(Qt::Key_Left) << pad << 83u << N << -1 << false;
    QTest::newRow("keypad 1, Num Lock off: End") << int(Qt::Key_End) << pad << 87u << X << -1 << false;
    // Alt alone blocks every key; Ctrl with Alt, as AltGr sends it, passes, and its Ctrl makes the
    // sector stored.
    QTest::newRow("Alt+1") << int(Qt::Key_1) << alt << 10u << X << -1 << false;
    QTest::newRow("Alt+keypad 1") << int(Qt::Key_1) << (alt | pad) << 87u << X << -1 << false;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << alt << 114u << X << -1 << false;
    QTest::newRow("Alt+Space") << int(Qt::Key_Space) << alt << 65u << X << -1 << false;
    QTest::newRow("AltGr (Ctrl+Alt)+3 stores") << int(Qt::Key_3) << (ctrl | alt) << 12u << S << 2 << true;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << shift << 65u << P << -1 << false;
  }
  void physicalKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(uint, scanCode);
    QFETCH(int, action);
    QFETCH(int, sector);
    QFETCH(bool, store);
    // Fields are set one by one so that alt and scanCode can be given; direction 2 is the current
    // one.
    KeyControl::TInput input;
    input.key = key;
    input.keypad = (modifiers & Qt::KeypadModifier) != 0;
    input.ctrl = (modifiers & Qt::ControlModifier) != 0;
    input.alt = (modifiers & Qt::AltModifier) != 0;
    input.scanCode = scanCode;
    input.ready = true;
    input.currentDirection = 2;
    const auto d = KeyControl::Classify(input);
    QCOMPARE(int(d.action), action);
    // Sector and store only carry meaning for a Sector decision, so for other actions only the
    // action is checked.
    if (d.action == TAction::Sector) {
      QCOMPARE(d.sector, sector);
      QCOMPARE(d.store, store);
    }
  }
};

ZELMIC_UI_TEST_MAIN(TestUtilsAndKeys)
#include "tst_UtilsAndKeys.moc"
