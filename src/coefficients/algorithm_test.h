// "测试算法" (Command_test, beside step 8): a simpler coefficient
// computation entirely inside the program, without the solver library.
// A quadratic through the first three calibration points
//     t ~ a0 + a1 x + a2 x^2      (targets standard value / 24, whatever
//                                  the target; polynomial_fit.h)
// gives the chip's linearity and the line before it in closed form. The
// chip computes w = P + KS P^2 + 1/2 with P = (x - OFFSET) SENS, so
//     KS = K = a2 / a1^2
//     P_i: the root of K P^2 + P + c_i = 0 near 0, c_i = 1/2 - t_i, for
//          points 0 and 2, taken as P_i = -2 c_i / (1 + sqrt(1 - 4 K c_i)),
//          which is the same root and gives the limit P_i = -c_i at K = 0
//     OFFSET = (x2 P0 - x0 P2) / (P0 - P2),  SENS = P2 / (x2 - OFFSET)
// the temperature coefficients and KS3 0, OUT_OFFSET 64 (an output offset
// of 1/2), output scaling neutral; written, downloaded and burnt as
// "计算写入" does (no chip record, DAC trims untouched, meters untouched,
// ADC poll left stopped).
//
// Worked example: x = (-0.4, 0, 0.4), t = (4, 11, 20) / 24 give
// a = (0.458333, 0.833333, 0.260417), KS = 0.375, P0 = -0.390524,
// P2 = 0.299660, OFFSET = 0.052661, SENS = 0.862730; the chip then gives
// 4, 10.93 and 20 mA at the three inputs (the quadratic of the chip is not
// the fitted one: its middle point is not matched).
//
// Before anything is written the derivation must have an answer: a
// negative discriminant 1 - 4 K c_i, points that give P0 = P2 or x2 =
// OFFSET (or a1 = 0) stop with a message, and so do OFFSET, SENS or KS
// outside their registers' ranges (which would otherwise be stored wrapped
// or cut). Such a stop ends like an unreasonable gain: 计算写入 enabled,
// RUN_MODE 3, progress 0, ADC poll started.
#pragma once

#include "board/targets.h"
#include "coefficients/coefficient_codec.h"
#include "coefficients/polynomial_fit.h"
#include "workflow/context.h"

namespace rm::coefficients {

inline constexpr const char* kMessageNegativeDiscriminant =
    "采集值弯曲过大，测试算法的二次方程无实数解，系数没有计算，变送器未写入。";
inline constexpr const char* kMessageIndistinct = "采集值不能区分压力点，测试算法无法求出系数，变送器未写入。";
inline constexpr double kTestGainScale = 1.2;
inline constexpr double kTestDivisor = board::kCurrentFullScale;
inline constexpr std::uint8_t kTestOutputOffset = 64;  // 1/2 * 128

struct TestCoefficients {
    double offset = 0;
    double sens = 0;  // single precision
    double ks = 0;
};

// The closed form from the fit's a0..a2 and points 0 and 2. The message of
// the stop when it has no answer.
struct Derivation {
    TestCoefficients coefficients;
    const char* problem = nullptr;
};
Derivation deriveTestCoefficients(const PolynomialFit& fit, double x0, double t0, double x2, double t2);

class AlgorithmTest final {
public:
    explicit AlgorithmTest(const workflow::Context& ctx);
    AlgorithmTest(const AlgorithmTest&) = delete;
    AlgorithmTest& operator=(const AlgorithmTest&) = delete;

    // The click of "测试算法".
    void run();

private:
    void stop(const char* message);
    void write(const PreScaling& pre, const TestCoefficients& c);

    workflow::Context ctx_;
    services::ProgressSink& progress_;
};

}  // namespace rm::coefficients
