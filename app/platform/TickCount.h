#pragma once
#include <cstdint>

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick
// count that the keyboard's rate limit compares against.
uint32_t GetTickCount32();
