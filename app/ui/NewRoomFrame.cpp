#include "NewRoomFrame.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QWindow>

#include "RoomGeometry.h"
#include "ui_NewRoomFrame.h"

void LoadPictureResource(QLabel* AImage, const QString& AName) {
  // On a screen scaled above 100 % the picture drawn at twice the size keeps
  // its lines sharp (the label shows it at the picture's own size); at
  // 100 % the plain picture is shown as it is.
  QPixmap picture;
  if (qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0 &&
      picture.load(QStringLiteral(":/pictures/%1@2x.png").arg(AName)))
    picture.setDevicePixelRatio(2.0);
  else
    picture.load(QStringLiteral(":/pictures/%1.png").arg(AName));
  AImage->setPixmap(picture);
}

TFrameNewRoom::TFrameNewRoom(QWidget* AOwner) : QWidget(AOwner), ui(std::make_unique<Ui::TFrameNewRoom>()) {
  ui->setupUi(this);
  LoadPictureResource(ui->imageBuy, QStringLiteral("buy"));
  LoadPictureResource(ui->imageSetting, QStringLiteral("settings"));
  LoadPictureResource(ui->imageInfo, QStringLiteral("info"));
  // Sized to its content, the 640 by 480 room picture.
  setFixedSize(RoomGeometry::kPictureWidth, RoomGeometry::kPictureHeight);
  for (QLabel* image : {ui->imageActive, ui->imageBuy, ui->imageSetting, ui->imageInfo})
    image->installEventFilter(this);
  SetIndicated(-1);
}

TFrameNewRoom::~TFrameNewRoom() = default;

QString TFrameNewRoom::GetPageName(int ADirection) {
  return QString::fromLatin1(RoomGeometry::GetPageName(ADirection));
}

void TFrameNewRoom::ShowPage(int ADirection) {
  // Tracking sets the same sector on every tick: the picture already shown
  // is neither loaded nor repainted again (that would send the whole room
  // picture to the display, and to anyone sharing the screen, each time).
  const QString page = GetPageName(ADirection);
  if (page == FShownPage) return;
  FShownPage = page;
  LoadPictureResource(ui->imageDir, FShownPage);
}

void TFrameNewRoom::SetSelected(int AValue) {
  FSelected = AValue;
  ShowPage(AValue);
}

void TFrameNewRoom::SetIndicated(int AValue) {
  FIndicated = AValue;
  ShowPage(AValue);
}

void TFrameNewRoom::SetActive(bool AValue) {
  FActive = AValue;
  LoadPictureResource(ui->imageActive, AValue ? QStringLiteral("on") : QStringLiteral("off"));
}

void TFrameNewRoom::imageActiveMouseDown(Qt::MouseButton AButton, int X, int Y) {
  if (RoomGeometry::IsHubHit(X, Y)) {
    SetActive(!FActive);
    if (OnActiveClick) OnActiveClick(this);
    return;
  }
  const int sector = RoomGeometry::FindSector(X, Y);
  if (sector >= 0) {
    if (OnClickDirection) OnClickDirection(this, static_cast<uint8_t>(sector));
    return;
  }
  // Only a left press on the bare picture drags the window: a window
  // manager's move takes the pointer until a left release, so a right press
  // would never get to show the pop-up menu, and a press on the hub or a
  // sector would leave the window stuck to the pointer.
  if (AButton == Qt::LeftButton) StartWindowDrag();
}

bool TFrameNewRoom::StartWindowDrag() {
  // Only on the main window: a frame placed elsewhere must not move its host.
  QWidget* parent = parentWidget();
  if (parent == nullptr || !parent->inherits("TZelmicWindow")) return false;
  if (QWindow* handle = parent->window()->windowHandle()) handle->startSystemMove();
  emit WindowDragStarted();
  return true;
}

void TFrameNewRoom::imageBuyClick() {
  QUrl page(QString::fromLatin1(kPurchasePageAddress));
  page.setQuery(QString::fromLatin1(kPurchaseQuery));
  QDesktopServices::openUrl(page);  // the result is of no consequence here
}

void TFrameNewRoom::imageInfoClick() {
  if (OnInfoClick) OnInfoClick(ui->imageInfo);
}

void TFrameNewRoom::imageSettingClick() {
  if (OnSettingClick) OnSettingClick(ui->imageSetting);
}

bool TFrameNewRoom::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A quick second press arrives as a double-click instead of a press; it is
  // a press all the same.
  const bool press = AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick;
  if (AWatched == ui->imageActive && press) {
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    const QPoint at = ui->imageActive->mapTo(this, mouse->position().toPoint());
    imageActiveMouseDown(mouse->button(), at.x(), at.y());
    return true;
  }
  // Presses on the banner and the buttons stay there (their click comes with
  // the release) instead of going on to the window, which would drag itself.
  if (press) return true;
  if (AEvent->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    auto* image = qobject_cast<QLabel*>(AWatched);
    // A click: the left button released over the image it was pressed on.
    if (image == nullptr || mouse->button() != Qt::LeftButton || !image->rect().contains(mouse->position().toPoint()))
      return QWidget::eventFilter(AWatched, AEvent);
    if (image == ui->imageBuy) imageBuyClick();
    else if (image == ui->imageInfo) imageInfoClick();
    else if (image == ui->imageSetting) imageSettingClick();
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
