/*
 * Builds the manual window. It marks itself for the application's key hook and sets one font on
 * itself and its text view. It then parses the manual resource into that view's document.
 */
#include "ManualForm.h"

#include <QFile>
#include <QFont>

#include "RtfReader.h"
#include "ZelmicApplication.h"
#include "ui_ManualForm.h"

TformManual::TformManual(QWidget* AOwner) : QWidget(AOwner, Qt::Window), ui(std::make_unique<Ui::TformManual>()) {
  ui->setupUi(this);
  TZelmicApplication::SetKeyHookWindow(this);  // its keys reach the key hook
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(13);
  setFont(tahoma);
  ui->RichEdit->setFont(tahoma);
  ui->RichEdit->document()->setDefaultFont(tahoma);
  QFile resource(QString::fromLatin1(kManualResource));
  // If the resource cannot be opened, the document stays empty and no error is shown.
  if (resource.open(QIODevice::ReadOnly)) Rtf::ToTextDocument(Rtf::Parse(resource.readAll()), ui->RichEdit->document());
}

TformManual::~TformManual() = default;

QTextEdit* TformManual::RichEdit() const { return ui->RichEdit; }
