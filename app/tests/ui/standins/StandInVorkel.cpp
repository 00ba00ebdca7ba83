// Stand-in camera library for the window tests, built as libVorkel.so in a
// folder of its own: the eleven exports, with a call log and test controls.
#include <cstdint>
#include <mutex>
#include <string>

namespace {

std::mutex lock;
std::string calls;
std::u16string camera;
// The explicit length of 25 keeps the inner NULs: 9 units for "Desk Cam" plus its NUL, 15 for the
// second name, and one extra NUL.
std::u16string cameraList(u"Desk Cam\0VISCA Protocol\0\0", 25);
int32_t position[3] = {0, 0, 0};
// Reported through bOk by each getter; StandIn_SetPosition changes it.
uint8_t okByte = 1;
// While set, Select refuses every name, known or not.
bool refuseAll = false;

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

void Record(const std::string& call) {
  std::lock_guard<std::mutex> guard(lock);
  calls += call + ";";
}

// Shared by both setters. Null counts as empty, and a refusal leaves camera as it was.
uint8_t Select(const char16_t* name) {
  const std::u16string n = name != nullptr ? name : u"";
  if (refuseAll || (n != u"Desk Cam" && n != u"VISCA Protocol")) return 0;
  camera = n;
  return 1;
}

}  // namespace

extern "C" {

// Camera list and position reads are not logged; only setters and the connection test are.
const char16_t* GetCameras() { return cameraList.c_str(); }
const char16_t* GetCamera() { return camera.c_str(); }
uint8_t SetCamera(const char16_t* name) {
  Record("SetCamera(" + Narrow(name) + ")");
  return Select(name);
}
uint8_t SetCamera2(const char16_t* name, int32_t port) {
  Record("SetCamera2(" + Narrow(name) + "," + std::to_string(port) + ")");
  return Select(name);
}
int32_t GetPan(uint8_t* bOk) { if (bOk) *bOk = okByte; return position[0]; }
int32_t GetTilt(uint8_t* bOk) { if (bOk) *bOk = okByte; return position[1]; }
int32_t GetZoom(uint8_t* bOk) { if (bOk) *bOk = okByte; return position[2]; }
void SetPan(int32_t v) { Record("SetPan(" + std::to_string(v) + ")"); position[0] = v; }
void SetTilt(int32_t v) { Record("SetTilt(" + std::to_string(v) + ")"); position[1] = v; }
void SetZoom(int32_t v) { Record("SetZoom(" + std::to_string(v) + ")"); position[2] = v; }
uint8_t TestCameraConnection() { Record("TestCameraConnection"); return 1; }

// Test controls.
const char* StandIn_CameraCalls() {
  // Reading also clears the log, so each call returns only what happened since the last read. For
  // example, after SetPan(5) it returns "SetPan(5);", and then "".
  static std::string copy;
  std::lock_guard<std::mutex> guard(lock);
  copy = calls;
  calls.clear();
  return copy.c_str();
}
// Changes the state without logging, so the log shows only what the code under test called.
void StandIn_SetPosition(int32_t p, int32_t t, int32_t z, uint8_t ok) {
  position[0] = p;
  position[1] = t;
  position[2] = z;
  okByte = ok;
}
void StandIn_RefuseCameras(bool refuse) { refuseAll = refuse; }
// GetCameras then returns a string whose first unit is NUL.
void StandIn_NoCameras() { cameraList.assign(1, u'\0'); }
}
