#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class TFrameNewRoom;
}
class QLabel;

// A sector was pressed: the sender and the sector 0..6.
using TRoomClickDirectionEvent = std::function<void(QObject* Sender, uint8_t ADirection)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The maker's purchase page; the banner opens it with kPurchaseQuery.
inline constexpr const char kPurchasePageAddress[] = "https://tandrel.example/tracker/buy";
inline constexpr const char kPurchaseQuery[] = "lang=en&version=1.5";

// The room picture that fills the main window: seven sectors around a hub,
// the hub's on/off strip, the purchase banner and the settings and info
// buttons. It turns presses into events and shows what its owner sets.
class TFrameNewRoom : public QWidget {
  Q_OBJECT

 public:
  explicit TFrameNewRoom(QWidget* AOwner = nullptr);
  ~TFrameNewRoom() override;

  int Selected() const { return FSelected; }
  void SetSelected(int AValue);
  int Indicated() const { return FIndicated; }
  void SetIndicated(int AValue);
  bool Active() const { return FActive; }
  void SetActive(bool AValue);

  TRoomClickDirectionEvent OnClickDirection;
  TNotifyEvent OnActiveClick;
  TNotifyEvent OnInfoClick;
  TNotifyEvent OnSettingClick;

  static QString GetPageName(int ADirection);
  // The resource name of the room picture now shown (for checks and tests).
  QString ShownPageName() const { return FShownPage; }

  void imageActiveMouseDown(Qt::MouseButton AButton, int X, int Y);
  void imageBuyClick();
  void imageInfoClick();
  void imageSettingClick();

 signals:
  // Raised when a press on the picture starts dragging the main window.
  void WindowDragStarted();

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void ShowPage(int ADirection);
  bool StartWindowDrag();

  std::unique_ptr<Ui::TFrameNewRoom> ui;
  int FSelected = -1;
  int FIndicated = -1;
  bool FActive = false;
  QString FShownPage;
};

// Loads the PNG resource of that name into the image; a missing resource
// leaves the image empty.
void LoadPictureResource(QLabel* AImage, const QString& AName);
