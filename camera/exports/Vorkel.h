// The camera library's exported functions, as a program binds them by name
// from libVorkel.so. Booleans are one byte: 0 is false, anything else true.
// Text is NUL-terminated UTF-16; returned text lies in the library's own
// buffers and stays valid until the next call of the same function.
#pragma once

#include <cstdint>

extern "C" {
const char16_t* GetCameras();
const char16_t* GetCamera();
uint8_t SetCamera(const char16_t* camName);
uint8_t SetCamera2(const char16_t* camName, int32_t com_port);
int32_t GetPan(uint8_t* bOk);
int32_t GetTilt(uint8_t* bOk);
int32_t GetZoom(uint8_t* bOk);
void SetPan(int32_t val);
void SetTilt(int32_t val);
void SetZoom(int32_t val);
uint8_t TestCameraConnection();
}
