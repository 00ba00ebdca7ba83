// The scripted V4L2 world that every libVorkel.so loaded into this test
// program finds through the library's test hook.
#include "test_port_hook.h"

namespace vorkel::testing {

FakeV4l2Port& fakePort()
{
    static FakeV4l2Port port;
    return port;
}

} // namespace vorkel::testing

extern "C" __attribute__((visibility("default"))) vorkel::V4l2Port* vorkel_v4l2_test_port()
{
    return &vorkel::testing::fakePort();
}
