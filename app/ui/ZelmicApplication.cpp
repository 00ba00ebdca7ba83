#include "ZelmicApplication.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>
#include <QMessageBox>

#include <exception>

#include "Utils.h"

namespace {

constexpr char kKeyHookWindowProperty[] = "zelmicKeyHookWindow";

TZelmicApplication::TErrorSink& ErrorSink() {
  static TZelmicApplication::TErrorSink sink;
  return sink;
}

void ShowCurrentException(const TZelmicApplication::TErrorSink& AOnError = TZelmicApplication::ShowException) {
  try {
    throw;
  } catch (const std::exception& e) {
    AOnError(QString::fromUtf8(e.what()));
  } catch (...) {
    AOnError(QStringLiteral("Unknown error"));
  }
}

}  // namespace

TZelmicApplication::TZelmicApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Only the name: a display name would be appended to every window's
  // caption ("Log", "Manual", "Hardware Setting" stand alone).
  setApplicationName(QString::fromLatin1(kApplicationTitle));
}

TZelmicApplication::~TZelmicApplication() = default;

bool TZelmicApplication::notify(QObject* AReceiver, QEvent* AEvent) {
  try {
    // Only the first delivery to a widget: the framework passes an ignored key
    // on to the parents without coming back here, and a key from the window
    // system reaches the widget through here once.
    if (FOnMessage && AEvent->type() == QEvent::KeyPress && IsKeyHookTarget(AReceiver)) {
      if (FOnMessage(static_cast<QKeyEvent*>(AEvent))) return true;
    }
    // An open menu keeps the keyboard to itself: F5 there must not reset
    // the presets behind it. Shortcuts act again once it has closed.
    if (AEvent->type() == QEvent::Shortcut && QApplication::activePopupWidget() != nullptr) return true;
    return QApplication::notify(AReceiver, AEvent);
  } catch (...) {
    ShowCurrentException();
    return false;
  }
}

void TZelmicApplication::SetKeyHookWindow(QWidget* AWindow) { AWindow->setProperty(kKeyHookWindowProperty, true); }

bool TZelmicApplication::IsKeyHookTarget(const QObject* AReceiver) {
  if (!AReceiver->isWidgetType()) return false;
  // An open menu or drop-down list has the keyboard although the keys reach
  // it through one of our windows' widgets: its own keys move its highlight.
  if (QApplication::activePopupWidget() != nullptr) return false;
  // Nor the menu bar while it is worked with the keyboard: it has the focus
  // and a title highlighted, and its arrows go from title to title. With no
  // title highlighted the bar has been left, and a key that still reaches it
  // was typed into the window.
  if (const auto* bar = qobject_cast<const QMenuBar*>(AReceiver); bar != nullptr && bar->activeAction() != nullptr)
    return false;
  // Dialogs of the framework (file dialog, message boxes) are windows of
  // their own and carry no mark.
  const QWidget* window = static_cast<const QWidget*>(AReceiver)->window();
  return window->property(kKeyHookWindowProperty).toBool();
}

void TZelmicApplication::ShowException(const QString& AMessage) {
  if (ErrorSink()) {
    ErrorSink()(AMessage);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), AMessage, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void TZelmicApplication::SetErrorSink(TErrorSink ASink) { ErrorSink() = std::move(ASink); }

void RunGuarded(const std::function<void()>& AHandler, const TZelmicApplication::TErrorSink& AOnError) {
  try {
    AHandler();
  } catch (...) {
    ShowCurrentException(AOnError);
  }
}
