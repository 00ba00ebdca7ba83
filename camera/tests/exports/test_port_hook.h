/*
 * Declares the shared fake port that the exported test hook returns.
 */
#pragma once

#include "fake_v4l2.h"

namespace vorkel::testing {
FakeV4l2Port& fakePort();
}
