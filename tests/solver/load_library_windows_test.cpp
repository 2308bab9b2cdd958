// Loads zolvek.dll by file name from the test program's own folder and calls
// CalibrateP through a plain function pointer, the way the calibration
// program does on Windows (LoadLibraryW, GetProcAddress).
#include <windows.h>

#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "reference_model.h"
#include "solver/zolvek.h"

namespace {

// The folder of this program, with its trailing separator.
std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

TEST(ZolvekLoad, CalibratePIsFoundByNameAndCallable)
{
    HMODULE library = LoadLibraryW((ownFolder() + L"zolvek.dll").c_str());
    ASSERT_NE(library, nullptr) << "LoadLibrary error " << GetLastError();

    auto calibrate = reinterpret_cast<ZolvekCalibratePFn>(
        reinterpret_cast<void*>(GetProcAddress(library, ZOLVEK_CALIBRATE_SYMBOL)));
    ASSERT_NE(calibrate, nullptr) << "GetProcAddress error " << GetLastError();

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

    // The library needs nothing beside itself but the system's own DLLs:
    // a station has no MinGW runtime to lend it.
    EXPECT_EQ(GetModuleHandleW(L"libstdc++-6.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"libgcc_s_seh-1.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"libwinpthread-1.dll"), nullptr);

    EXPECT_NE(FreeLibrary(library), 0);
}

}  // namespace
