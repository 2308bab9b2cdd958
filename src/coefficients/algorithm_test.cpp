/*
 * A run reads the point grid, fits a quadratic through three points and turns it into OFFSET, SENS
 * and KS, which are then written, downloaded and burnt. run() does all the arithmetic and range
 * checks first and hands over to write() only when everything fits; until then any problem leaves
 * through stop(). The scaled points pass through the shared run state, which buildPoints fills and
 * the fit and the derivation read. beginComputation must succeed before anything else happens.
 */
#include "coefficients/algorithm_test.h"

#include <array>
#include <cmath>
#include <optional>

#include "coefficients/coefficient_write.h"
#include "coefficients/computation_steps.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace rm::coefficients {

namespace {

using rm::ui::CommandButton;
using rm::ui::TextBox;
using board::Target;
namespace addr = workflow::addr;

// Only these targets are accepted (their points are divided by 24 alike).
bool testTarget(const workflow::TargetQueries& t)
{
    return t.marked(Target::Current) || t.marked(Target::Absolute5V) || t.marked(Target::Ratio5V);
}

}  // namespace

Derivation deriveTestCoefficients(const PolynomialFit& fit, double x0, double t0, double x2, double t2)
{
    const double a0 = fit.a.at(0), a1 = fit.a.at(1), a2 = fit.a.at(2);
    // h is single precision, so (a0 - t) + h equals 1/2 - t only up to the rounding of h.
    const float h = 0.5f - fit.a[0];
    // A fit with a1 = 0 makes this quotient infinite or not a number; the finite check below
    // catches both.
    const double k = a2 / (a1 * a1);
    if (!std::isfinite(k)) return {{}, kMessageIndistinct};

    // The root of K P^2 + P + c = 0 near 0, in the form that stays exact as
    // K goes to 0 (where it is -c).
    auto root = [k](double c) -> std::optional<double> {
        // With K = 0.375 and t = 4/24, c is 0.333333 and d is 0.5, giving -0.666667 / 1.707107 =
        // -0.390524.
        const double d = 1.0 - 4.0 * k * c;
        if (d < 0) return std::nullopt;
        return -2.0 * c / (1.0 + std::sqrt(d));
    };
    const std::optional<double> p0 = root((a0 - t0) + h);
    const std::optional<double> p2 = root((a0 - t2) + h);
    if (!p0 || !p2) return {{}, kMessageNegativeDiscriminant};
    // Equal roots would make the divisor of OFFSET zero.
    if (*p0 == *p2) return {{}, kMessageIndistinct};

    TestCoefficients c;
    c.ks = k;
    c.offset = (x2 * *p0 - x0 * *p2) / (*p0 - *p2);
    if (x2 == c.offset) return {{}, kMessageIndistinct};
    c.sens = static_cast<float>(*p2 / (x2 - c.offset));
    if (!std::isfinite(c.offset) || !std::isfinite(c.sens)) return {{}, kMessageIndistinct};
    return {c, nullptr};
}

AlgorithmTest::AlgorithmTest(const workflow::Context& ctx)
    : ctx_(ctx),
      progress_(ctx.progress())
{
    ctx.window.get<CommandButton>("Command_test").onClick = [this] { run(); };
}

// run() calls this only before write(), so no coefficient has been changed when the chip returns
// to continuous mode.
void AlgorithmTest::stop(const char* message)
{
    ctx_.links.history().recordRun(workflow::CalibrationRun::AlgorithmTest, workflow::RunEnd::Stopped, message);
    ctx_.messages().message(message);
    ctx_.links.coefficients().setAvailable(true);
    ctx_.image().put(ctx_.link(), addr::RUN_MODE, workflow::kRunModeContinuous);
    progress_.setValue(0);
    ctx_.links.adcPoll().start();
}

void AlgorithmTest::run()
{
    if (!beginComputation(ctx_, progress_, testTarget, kAlgorithmStartLimitMs)) return;
    const GridValues grid = readGrid(ctx_.links.points().table());
    // Start and limit are equal, so a single gain scale is tried. A span of 5000000 gives f =
    // 2.013; exponent 0 fails with q = 1.013 and exponent 1 fits with q = 0.0066.
    const std::optional<PreScaling> pre = searchGain(grid.low(), grid.high(), kTestGainScale, kTestGainScale);
    if (!pre) return stop(kMessageGain);

    // Everything is derived before the first write.
    workflow::CalibrationPoints& points = ctx_.state.points;
    buildPoints(points, grid, *pre, kTestDivisor);
    std::array<float, 3> x{}, y{};
    for (std::size_t i = 0; i < 3; ++i) {
        x[i] = static_cast<float>(points.input[i]);
        y[i] = static_cast<float>(points.target[i]);
    }
    const PolynomialFit fit = polynomialFit(x, y, 3);
    // The fit works on the single precision copies, while the derivation takes points 0 and 2 in
    // double precision.
    const Derivation d = deriveTestCoefficients(fit, points.input[0], points.target[0], points.input[2], points.target[2]);
    if (d.problem) return stop(d.problem);
    const TestCoefficients& c = d.coefficients;
    const auto fields = coefficientFields();
    if (!inRange(fields[OFFSET], c.offset)) return stop(kMessageOffset);
    if (!inRange(fields[SENS], c.sens)) return stop(kMessageSensReversed);
    // KS has an overflow text, so the dereference holds; OFFSET and SENS have none and use their
    // own messages above.
    if (!inRange(fields[KS], c.ks)) return stop(overflowMessage(KS)->c_str());

    write(*pre, c);
}

void AlgorithmTest::write(const PreScaling& pre, const TestCoefficients& c)
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    writePreScaling(link, image, pre);
    progress_.setValue(kProgressPreScaled);

    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    image.write(link, addr::CLAMPH, 2);
    image.write(link, addr::CLAMPH, 2);
    // The order must follow the Coefficient enumeration, because the loop turns the index into the
    // coefficient.
    const std::array<double, kCoefficientCount> values{c.offset, 0, 0, c.sens, 0, 0, c.ks, 0};
    for (int i = 0; i < kCoefficientCount; ++i)
        writeCoefficient(link, image, static_cast<Coefficient>(i), values[static_cast<std::size_t>(i)]);
    image.put(link, addr::OUT_OFFSET, kTestOutputOffset);
    progress_.setValue(kProgressWritten);

    neutralOutputScaling(ctx_);
    ctx_.links.scaling().setOriginalRange("0", "100");
    showWrittenImage(ctx_);

    ctx_.links.registers().encodeOptionsAndDownload();
    progress_.setValue(kProgressMax);
    image.put(link, addr::RUN_MODE, workflow::kRunModeContinuous);
    const bool burnt = ctx_.links.burn().burn().ok();
    ctx_.links.coefficients().setAvailable(true);
    progress_.setValue(0);
    if (burnt) ctx_.status().setStatus(kStatusDone);  // a burn that failed has said so
    // The status is read after the burn, so the history entry carries the text the operator sees
    // at the end.
    ctx_.links.history().recordRun(workflow::CalibrationRun::AlgorithmTest,
                                   burnt ? workflow::RunEnd::Written : workflow::RunEnd::BurnFailed, ctx_.status().status());
    ctx_.links.memory().refreshGrid();
}

}  // namespace rm::coefficients
