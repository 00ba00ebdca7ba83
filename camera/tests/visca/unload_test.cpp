// Unloading a library whose static VISCA controller has its link open: the
// I/O thread is joined during the unload without a hang, every time.
#include "thread_count.h"
#include "visca_test_util.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using vorkel::testing::threadCount;
using vorkel::testing::threadCountSettledAt;

TEST(Unload, LibraryWithAnOpenLinkUnloadsRepeatedly) {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    ASSERT_TRUE(camera.mapAs(3));
    const int baseline = threadCount();
    for (int i = 0; i < 300; ++i) {
        void* lib = ::dlopen(VISCA_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        auto open = reinterpret_cast<bool (*)(int)>(::dlsym(lib, "unloadTestOpen"));
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open(3)) << "cycle " << i;
        if (i % 3 == 0) camera.waitForPackets(static_cast<std::size_t>(i / 3 + 1), 200ms);
        ASSERT_EQ(::dlclose(lib), 0);
        ASSERT_EQ(::dlopen(VISCA_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        ASSERT_EQ(threadCountSettledAt(baseline), baseline) << "cycle " << i;
    }
}

}  // namespace
