// Draws the application's pictures at build time: the room pictures "page1" to
// "page8", the hub strips "on" and "off", the banner "buy" and the round
// buttons "settings" and "info". The sectors are drawn from the same angle
// windows and hub circle that the room frame's hit test uses.
//
// Each is written as NAME.png and, drawn at twice the size, NAME@2x.png.
//
// Usage: zelmic_pictures OUTPUT_FOLDER

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cmath>
#include <cstdio>

#include "RoomGeometry.h"

namespace {

using namespace RoomGeometry;

const QColor kBackground(0, 0, 0);
const QColor kRay(110, 110, 110);
const QColor kRayFill(60, 60, 60);
const QColor kMarked(102, 204, 255);
const QColor kMarkedFill(40, 110, 150);
const QColor kHubOff(205, 30, 30);
const QColor kHubOn(102, 204, 255);
const QColor kLabel(230, 230, 230);

constexpr double kPi = 3.14159265358979323846;
constexpr double kRayLength = 520.0;

QPointF PointAt(double degrees, double distance) {
  const double radians = degrees * kPi / 180.0;
  return QPointF(kHubX + std::cos(radians) * distance, kHubY + std::sin(radians) * distance);
}

// A sector's wedge covers exactly the presses that select it: from half a
// degree before its first whole degree to half a degree after its last.
QPainterPath Wedge(int sector) {
  const double from = kSectorWindows[sector].first - 0.5;
  const double to = kSectorWindows[sector].last + 0.5;
  QPainterPath path(QPointF(kHubX, kHubY));
  const int steps = 32;
  for (int i = 0; i <= steps; ++i) path.lineTo(PointAt(from + (to - from) * i / steps, kRayLength));
  path.closeSubpath();
  return path;
}

double MiddleAngle(int sector) {
  return (kSectorWindows[sector].first + kSectorWindows[sector].last) / 2.0;
}

void DrawHub(QPainter& painter, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QPointF(kHubX, kHubY), kHubRadius, kHubRadius);
}

QFont LabelFont(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Each picture is drawn at a scale: 1 for the picture itself, 2 for its
// "@2x" twin that screens scaled to 200 % show (the same drawing, finer).
QImage Canvas(int width, int height, int scale) {
  return QImage(width * scale, height * scale, QImage::Format_ARGB32);
}

void Begin(QPainter& painter, int scale) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
}

QImage RoomPicture(int markedSector, int scale) {
  QImage image = Canvas(kPictureWidth, kPictureHeight, scale);
  image.fill(kBackground);
  QPainter painter(&image);
  Begin(painter, scale);
  for (int sector = 0; sector < kSectorCount; ++sector) {
    const bool marked = sector == markedSector;
    painter.setPen(Qt::NoPen);
    painter.setBrush(marked ? kMarkedFill : kRayFill);
    painter.drawPath(Wedge(sector));
    painter.setPen(QPen(marked ? kMarked : kRay, marked ? 6 : 3));
    painter.drawLine(QPointF(kHubX, kHubY), PointAt(MiddleAngle(sector), kRayLength));
  }
  DrawHub(painter, markedSector >= 0 ? kHubOn : kHubOff);
  painter.setFont(LabelFont(28, true));
  for (int sector = 0; sector < kSectorCount; ++sector) {
    const QPointF at = PointAt(MiddleAngle(sector), kHubRadius + 150);
    const QRectF box(at.x() - 22, at.y() - 22, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawEllipse(box);
    painter.setPen(sector == markedSector ? kMarked : kLabel);
    painter.drawText(box, Qt::AlignCenter, QString::number(sector + 1));
  }
  return image;
}

QImage HubStrip(bool on, int scale) {
  QImage image = Canvas(kPictureWidth, kStripHeight, scale);
  image.fill(kBackground);
  QPainter painter(&image);
  Begin(painter, scale);
  DrawHub(painter, on ? kHubOn : kHubOff);  // only its upper half lies inside the strip
  painter.setPen(on ? QColor(0, 0, 0) : QColor(255, 255, 255));
  painter.setFont(LabelFont(34, true));
  painter.drawText(QRectF(kHubX - kHubRadius, kHubY - kHubRadius + 18, 2 * kHubRadius, kHubRadius - 18),
                   Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  return image;
}

QImage Banner(int scale) {
  QImage image = Canvas(320, 60, scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Begin(painter, scale);
  painter.setPen(QPen(QColor(255, 200, 40), 2));
  painter.setBrush(QColor(40, 40, 40));
  painter.drawRoundedRect(QRectF(1, 1, 318, 58), 10, 10);
  painter.setPen(QColor(255, 200, 40));
  painter.setFont(LabelFont(20, true));
  painter.drawText(QRectF(0, 0, 320, 60), Qt::AlignCenter, QStringLiteral("Buy Tandrel Tracker"));
  return image;
}

QImage RoundButton(const QString& symbol, int scale) {
  QImage image = Canvas(60, 60, scale);
  image.fill(Qt::transparent);  // the corners stay transparent
  QPainter painter(&image);
  Begin(painter, scale);
  painter.setPen(QPen(QColor(200, 200, 200), 2));
  painter.setBrush(QColor(50, 50, 50));
  painter.drawEllipse(QRectF(2, 2, 56, 56));
  painter.setPen(QColor(235, 235, 235));
  painter.setFont(LabelFont(30, true));
  painter.drawText(QRectF(0, 0, 60, 60), Qt::AlignCenter, symbol);
  return image;
}

bool Save(const QImage& image, const QDir& folder, const char* name, int scale) {
  const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@%1x.png").arg(scale);
  const QString path = folder.filePath(QString::fromLatin1(name) + suffix);
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");  // fonts without a display
  QGuiApplication app(argc, argv);
  QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  for (int scale : {1, 2}) {
    ok = Save(RoomPicture(-1, scale), folder, "page1", scale) && ok;
    // "page8" marks direction 0 (label 1) ... "page2" marks direction 6 (label 7).
    for (int direction = 0; direction < kSectorCount; ++direction)
      ok = Save(RoomPicture(direction, scale), folder, GetPageName(direction), scale) && ok;
    ok = Save(HubStrip(true, scale), folder, "on", scale) && ok;
    ok = Save(HubStrip(false, scale), folder, "off", scale) && ok;
    ok = Save(Banner(scale), folder, "buy", scale) && ok;
    ok = Save(RoundButton(QStringLiteral("\u2699"), scale), folder, "settings", scale) && ok;
    ok = Save(RoundButton(QStringLiteral("i"), scale), folder, "info", scale) && ok;
  }
  return ok ? 0 : 1;
}
