/*
 * Fills the hardware dialog from the device binding, keeps OK and the COM port controls in step
 * with the selections, and writes the choices back on OK. SetBeholder lists the devices and
 * preselects the stored ones, and each user change calls UpdateControls. btnOkClick sends the
 * camera, then the microphone, then the responsiveness to the binding inside RunGuarded.
 * Responsiveness buttons carry ids 0 to 2, and the COM port combo index is the port number, with 0
 * meaning Auto.
 */
#include "HardwareForm.h"

#include <QButtonGroup>
#include <QFont>

#include "Beholder.h"
#include "Utils.h"
#include "ZelmicApplication.h"
#include "ui_HardwareForm.h"

namespace {

// Device names arrive as one string of CRLF-separated lines; empty lines are skipped and no entry
// is left selected.
void FillFromLines(QComboBox* ABox, const QString& ALines) {
  ABox->clear();
  const QStringList names = ALines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ABox->addItems(names);
  ABox->setCurrentIndex(-1);
}

// A stored name that matches no entry clears the selection rather than keeping the old one.
void SelectIgnoringCase(QComboBox* ABox, const QString& AName) {
  for (int i = 0; i < ABox->count(); ++i) {
    if (ABox->itemText(i).compare(AName, Qt::CaseInsensitive) == 0) {
      ABox->setCurrentIndex(i);
      return;
    }
  }
  ABox->setCurrentIndex(-1);
}

QString SelectedText(const QComboBox* ABox) { return ABox->currentIndex() >= 0 ? ABox->currentText() : QString(); }

}  // namespace

TformHardware::TformHardware(QWidget* AOwner) : QDialog(AOwner), ui(std::make_unique<Ui::TformHardware>()) {
  ui->setupUi(this);
  TZelmicApplication::SetKeyHookWindow(this);  // its keys reach the key hook
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(13);
  setFont(tahoma);
  setSizeGripEnabled(true);
  // Ids 0, 1 and 2 are the responsiveness values sent to the binding; checkedId gives -1 while no
  // button is checked.
  FResponsiveness = new QButtonGroup(this);
  FResponsiveness->addButton(ui->rbHigh, 0);
  FResponsiveness->addButton(ui->rbMiddle, 1);
  FResponsiveness->addButton(ui->rbLow, 2);
  ui->comboCOMPort->addItem(QStringLiteral("Auto"));
  // Index 0 is Auto and index n is COMn, so the index serves as the port number.
  for (int n = 1; n <= kCOMPortCount; ++n) ui->comboCOMPort->addItem(QStringLiteral("COM%1").arg(n));
  ui->comboCOMPort->setCurrentIndex(-1);
  ui->comboMics->setCurrentIndex(-1);
  ui->comboCams->setCurrentIndex(-1);
  // Only the user's choices count as changes, as with the settings the
  // binding fills in.
  connect(ui->comboCams, &QComboBox::activated, this, [this] { comboCamsChange(); });
  connect(ui->comboMics, &QComboBox::activated, this, [this] { comboMicsChange(); });
  connect(FResponsiveness, &QButtonGroup::idClicked, this, [this] { rgResponsivenessClick(); });
  connect(ui->btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  UpdateControls();
}

TformHardware::~TformHardware() = default;

void TformHardware::SetBeholder(TBeholder* ABeholder) {
  FBeholder = ABeholder;
  FillFromLines(ui->comboMics, ABeholder->GetMicrophones());
  FillFromLines(ui->comboCams, ABeholder->GetCameras());
  const QString microphone = ABeholder->GetMicrophone();
  if (!microphone.isEmpty()) SelectIgnoringCase(ui->comboMics, microphone);
  const QString camera = ABeholder->GetCamera();
  if (!camera.isEmpty()) {
    SelectIgnoringCase(ui->comboCams, camera);
    // The port is restored only together with a camera; a port outside 0 to kCOMPortCount clears
    // the choice.
    const int port = ABeholder->COMPort();
    ui->comboCOMPort->setCurrentIndex(port >= 0 && port <= kCOMPortCount ? port : -1);
  }
  // High is checked first, so a stored value outside 0 to 2 still leaves a choice and OK can be
  // enabled.
  SelectResponsiveness(0);
  const int responsiveness = ABeholder->Responsiveness();
  if (responsiveness >= 0 && responsiveness <= 2) SelectResponsiveness(responsiveness);
  UpdateControls();
}

int TformHardware::SelectedResponsiveness() const { return FResponsiveness->checkedId(); }

void TformHardware::SelectResponsiveness(int AIndex) {
  if (QAbstractButton* button = FResponsiveness->button(AIndex)) button->setChecked(true);
}

void TformHardware::UpdateControls() {
  // OK needs a camera and a responsiveness, while the microphone may stay unchosen.
  ui->btnOk->setEnabled(ui->comboCams->currentIndex() >= 0 && SelectedResponsiveness() >= 0);
  const bool visca = IsVISCASelected();
  ui->comboCOMPort->setVisible(visca);
  ui->lblCOMPort->setVisible(visca);
}

bool TformHardware::IsVISCASelected() const {
  return SameTrimmedText(QString::fromLatin1(kVISCACameraName), SelectedText(ui->comboCams));
}

void TformHardware::comboCamsChange() {
  UpdateControls();
  // Switching to the VISCA camera with no port chosen picks Auto.
  if (IsVISCASelected() && ui->comboCOMPort->currentIndex() < 0) ui->comboCOMPort->setCurrentIndex(0);
}

void TformHardware::comboMicsChange() { UpdateControls(); }

void TformHardware::rgResponsivenessClick() { UpdateControls(); }

void TformHardware::btnOkClick() {
  if (FBeholder == nullptr) return;
  // A refused camera stops here: the error is shown and the dialog stays
  // open with the user's choices; nothing after the camera is applied.
  RunGuarded([this] {
    const QString camera = SelectedText(ui->comboCams);
    // Only the VISCA camera gets a port; any other camera gets -1.
    FBeholder->CheckSetCamera(camera, IsVISCASelected() ? ui->comboCOMPort->currentIndex() : -1);
    FBeholder->SetMicrophone(SelectedText(ui->comboMics));
    const int responsiveness = SelectedResponsiveness();
    // With no button checked (-1), 0 is sent instead.
    FBeholder->SetResponsiveness(responsiveness >= 0 ? responsiveness : 0);
    accept();
  });
}

void TformHardware::setVisible(bool AVisible) {
  // Before the window exists: a stay-on-top owner keeps the dialog above it.
  const QWidget* owner = parentWidget();
  // Checked only on the change from hidden to shown. The flag comes from the owner's top-level
  // window, so an owner nested inside a stay-on-top window also counts.
  if (AVisible && !isVisible() && owner != nullptr && (owner->window()->windowFlags() & Qt::WindowStaysOnTopHint))
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QDialog::setVisible(AVisible);
}
