#pragma once
#include <QApplication>
#include <QString>
#include <functional>

class QKeyEvent;

// The application object: the message loop, the application-wide key hook and
// the default error handler. An exception that escapes an event handler is
// shown in a message box with its text, and the program goes on.
class TZelmicApplication : public QApplication {
 public:
  // Sees every key press of the program's own windows (those marked with
  // SetKeyHookWindow) once, before it is dispatched; returning True (handled)
  // stops the key. Keys typed into a menu, a pop-up list, a file dialog or a
  // message box are not its business and pass untouched.
  using TKeyHook = std::function<bool(QKeyEvent*)>;
  // Where the default error handler shows a message (a message box unless
  // replaced, e.g. by tests).
  using TErrorSink = std::function<void(const QString&)>;

  TZelmicApplication(int& argc, char** argv);
  ~TZelmicApplication() override;

  void SetOnMessage(TKeyHook AHook) { FOnMessage = std::move(AHook); }
  // Marks AWindow as one of the program's own windows, whose keys the hook sees.
  static void SetKeyHookWindow(QWidget* AWindow);
  // Whether a key sent to AReceiver goes to the hook first.
  static bool IsKeyHookTarget(const QObject* AReceiver);
  bool notify(QObject* AReceiver, QEvent* AEvent) override;

  // The default error handler: shows AMessage and returns.
  static void ShowException(const QString& AMessage);
  static void SetErrorSink(TErrorSink ASink);

 private:
  TKeyHook FOnMessage;
};

// Runs AHandler; an exception it throws goes to the default error handler,
// or to AOnError when one is given. Used at the entry of every handler that
// can fail, so that no exception has to travel through the framework's own
// frames.
void RunGuarded(const std::function<void()>& AHandler,
                const TZelmicApplication::TErrorSink& AOnError = TZelmicApplication::ShowException);
