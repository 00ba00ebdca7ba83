#pragma once
#include <QWidget>
#include <memory>

namespace Ui {
class TformManual;
}
class QTextEdit;

// The hot-key manual, read once from the "manual" resource. Closing the
// window hides it; it lives until the program ends.
class TformManual : public QWidget {
  Q_OBJECT

 public:
  explicit TformManual(QWidget* AOwner = nullptr);
  ~TformManual() override;
  QTextEdit* RichEdit() const;

  // Where the manual is read from; a missing resource gives an empty page.
  static constexpr const char kManualResource[] = ":/manual/manual.rtf";

 private:
  std::unique_ptr<Ui::TformManual> ui;
};
