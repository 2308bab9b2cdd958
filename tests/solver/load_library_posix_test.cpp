// Loads the built library by file name at run time and calls CalibrateP
// through a plain function pointer, the way the calibration program does.
// POSIX loader (dlopen); the Windows program uses LoadLibrary instead.
#include <dlfcn.h>

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "reference_model.h"
#include "solver/zolvek.h"

namespace {

TEST(ZolvekLoad, CalibratePIsFoundByNameAndCallable)
{
    void* library = dlopen(ZOLVEK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    auto calibrate = reinterpret_cast<ZolvekCalibratePFn>(dlsym(library, ZOLVEK_CALIBRATE_SYMBOL));
    ASSERT_NE(calibrate, nullptr) << dlerror();

    // One row of four points: 4..20 mA over 24 against a slightly bowed input.
    const double targets[] = {4 / 24.0, 9.333 / 24.0, 14.667 / 24.0, 20 / 24.0};
    const double temperatures[] = {25, 25, 25, 25};
    const double inputs[] = {-0.2168, -0.0735, 0.0712, 0.2168};
    double t0 = 25.0, r = 0.0;
    int32_t count = 4, type = 3;
    double error = -1;
    std::array<double, 8> c{};
    c.fill(-1);

    testing::internal::CaptureStdout();
    const int32_t result = calibrate(targets, temperatures, inputs, &t0, &r, &count, &type, &error,
                                     &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(c[4], 0.0);
    EXPECT_EQ(c[5], 0.0);
    EXPECT_GT(c[3], 0.0);
    const double independent =
        zolvektest::full_model_error(c.data(), targets, temperatures, inputs, 4, 25.0, 0.0);
    EXPECT_NEAR(error, independent, 1e-9 * independent + 1e-14 * std::sqrt(independent));

    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
