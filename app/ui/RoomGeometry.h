#pragma once
// Geometry of the room picture. The picture tool draws the sectors from these
// numbers and the room frame's hit test reads them back, so what the user sees
// and what a press selects cannot drift apart.

namespace RoomGeometry {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kStripHeight = 160;  // the "on"/"off" strip over the top of the picture
constexpr int kHubX = 320;
constexpr int kHubY = 160;
constexpr int kHubRadius = 80;
constexpr int kSectorCount = 7;

// Whole-degree angle windows (inclusive) of the seven sectors; 0 degrees points
// right, angles grow clockwise on screen because Y grows downwards.
struct TAngleWindow {
  int first;
  int last;
};
constexpr TAngleWindow kSectorWindows[kSectorCount] = {
    {1, 13}, {26, 40}, {53, 67}, {83, 97}, {113, 126}, {140, 153}, {167, 180}};

bool IsHubHit(int X, int Y);
// The press angle in whole degrees: single-precision atan2, halves to even.
int RoundedAngle(int X, int Y);
// The sector 0..6 under the point, or -1 for a gap, the hub's upper side or the
// far right.
int FindSector(int X, int Y);
// Resource name of the room picture showing a direction ("page1" when none).
const char* GetPageName(int ADirection);

}  // namespace RoomGeometry
