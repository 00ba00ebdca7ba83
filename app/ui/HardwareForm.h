#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TformHardware;
}
class QButtonGroup;
class TBeholder;

// The hardware settings dialog: microphone array, camera, COM port of the
// VISCA camera and responsiveness. OK applies the choices to the device
// binding; when the camera library refuses the camera the error is shown and
// the dialog stays open.
class TformHardware : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char kVISCACameraName[] = "VISCA Protocol";
  static constexpr int kCOMPortCount = 25;

  explicit TformHardware(QWidget* AOwner = nullptr);
  ~TformHardware() override;

  TBeholder* Beholder() const { return FBeholder; }
  void SetBeholder(TBeholder* ABeholder);  // not owned; fills the controls
  void UpdateControls();
  bool IsVISCASelected() const;

  void comboCamsChange();
  void comboMicsChange();
  void rgResponsivenessClick();
  void btnOkClick();

  // The selected responsiveness, -1 when none.
  int SelectedResponsiveness() const;
  void SelectResponsiveness(int AIndex);

 public:
  void setVisible(bool AVisible) override;

 private:
  std::unique_ptr<Ui::TformHardware> ui;
  QButtonGroup* FResponsiveness;
  TBeholder* FBeholder = nullptr;
};
