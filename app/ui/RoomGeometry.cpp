#include "RoomGeometry.h"

#include <cmath>

namespace RoomGeometry {

bool IsHubHit(int X, int Y) {
  const long long dx = X - kHubX;
  const long long dy = Y - kHubY;
  return dx * dx + dy * dy <= static_cast<long long>(kHubRadius) * kHubRadius;
}

int RoundedAngle(int X, int Y) {
  const float dy = static_cast<float>(Y - kHubY);
  const float dx = static_cast<float>(X - kHubX);
  // Stored as single precision before rounding: this decides the borderline
  // presses exactly as the windows below were laid out.
  const float degrees = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) *
                                           57.29577951308232);
  return static_cast<int>(std::nearbyint(degrees));  // default rounding: halves to even
}

int FindSector(int X, int Y) {
  const int angle = RoundedAngle(X, Y);
  for (int sector = 0; sector < kSectorCount; ++sector) {
    if (angle >= kSectorWindows[sector].first && angle <= kSectorWindows[sector].last) return sector;
  }
  return -1;
}

const char* GetPageName(int ADirection) {
  static const char* const kPages[kSectorCount] = {"page8", "page7", "page6", "page5",
                                                   "page4", "page3", "page2"};
  if (ADirection >= 0 && ADirection < kSectorCount) return kPages[ADirection];
  return "page1";
}

}  // namespace RoomGeometry
