/*
 * Turns a model type into the orders of its three polynomials and evaluates the prediction, its
 * gradient and the mean squared error from those orders. predict() and predict_with_gradient()
 * both take offset and gain from temperature_terms(), so a change to the temperature formula
 * reaches both, while the linearity polynomial is written out in each and must be kept in step. An
 * unknown type predicts 0, which makes its cost the mean of the squared targets.
 */
#include "solver/model.h"

#include <limits>

namespace zolvek {

std::optional<ModelTerms> model_terms(int model_type)
{
    // Types 1 to 9 follow 3 * temperature order + linearity order, so type 6 is order 1 with
    // linearity 3. Type 10 breaks the pattern: a second-order offset with a constant gain.
    switch (model_type) {
    case 1: return ModelTerms{0, 0, 1};
    case 2: return ModelTerms{0, 0, 2};
    case 3: return ModelTerms{0, 0, 3};
    case 4: return ModelTerms{1, 1, 1};
    case 5: return ModelTerms{1, 1, 2};
    case 6: return ModelTerms{1, 1, 3};
    case 7: return ModelTerms{2, 2, 1};
    case 8: return ModelTerms{2, 2, 2};
    case 9: return ModelTerms{2, 2, 3};
    case 10: return ModelTerms{2, 0, 2};
    default: return std::nullopt;
    }
}

std::array<bool, kCoefficientCount> searched_coefficients(int model_type)
{
    std::array<bool, kCoefficientCount> used{};
    const auto terms = model_terms(model_type);
    if (!terms) return used;
    // OFFSET and SENS belong to every known type. The order tests are cumulative: type 10, with
    // orders 2, 0 and 2, marks OFFSET, CT1, CT2, SENS and KS.
    used[OFFSET] = true;
    used[CT1] = terms->offset_order >= 1;
    used[CT2] = terms->offset_order >= 2;
    used[SENS] = true;
    used[STC1] = terms->gain_order >= 1;
    used[STC2] = terms->gain_order >= 2;
    used[KS] = terms->linearity_order >= 2;
    used[KS3] = terms->linearity_order >= 3;
    return used;
}

namespace {

// The offset and the gain at a temperature.
struct TemperatureTerms {
    // dt and dt2 are handed back with the results because the gradient multiplies by them again.
    double dt;
    double dt2;
    double offset;
    double gain;
};

TemperatureTerms temperature_terms(const ModelTerms& terms, CoefficientView c, double temperature,
                                   double reference_temperature)
{
    const double dt = temperature - reference_temperature;
    const double dt2 = dt * dt;

    double offset = c[OFFSET];
    if (terms.offset_order >= 1) offset += c[CT1] * dt;
    if (terms.offset_order >= 2) offset += c[CT2] * dt2;

    double gain = c[SENS];
    if (terms.gain_order >= 1) gain += c[STC1] * dt;
    if (terms.gain_order >= 2) gain += c[STC2] * dt2;
    return {dt, dt2, offset, gain};
}

}  // namespace

double predict(const ModelTerms& terms, CoefficientView c, double x, double temperature,
               double reference_temperature)
{
    const TemperatureTerms t = temperature_terms(terms, c, temperature, reference_temperature);
    // The linearity terms act on p, not on x. With x = 0.6, offset 0.1 and gain 2, p is 1; KS =
    // 0.1 then gives y = 1.1.
    const double p = (x - t.offset) * t.gain;
    double y = p;
    if (terms.linearity_order >= 2) y += c[KS] * (p * p);
    if (terms.linearity_order >= 3) y += c[KS3] * (p * p * p);
    return y;
}

double predict_with_gradient(const ModelTerms& terms, CoefficientView c, double x,
                             double temperature, double reference_temperature,
                             Coefficients& gradient)
{
    const TemperatureTerms t = temperature_terms(terms, c, temperature, reference_temperature);
    const double dt = t.dt;
    const double dt2 = t.dt2;
    const double offset = t.offset;
    const double gain = t.gain;

    const double p = (x - offset) * gain;
    const double p2 = p * p;
    double y = p;
    double dy_dp = 1.0;
    // Clears what an earlier point left in the array; the entries of unused terms are not written
    // below.
    gradient.fill(0.0);
    if (terms.linearity_order >= 2) {
        y += c[KS] * p2;
        // dy_dp builds up 1 + 2 KS p + 3 KS3 p^2, the slope through which offset and gain act on
        // y. It must be complete before by_offset is formed.
        dy_dp += 2.0 * c[KS] * p;
        gradient[KS] = p2;
    }
    if (terms.linearity_order >= 3) {
        y += c[KS3] * (p2 * p);
        dy_dp += 3.0 * c[KS3] * p2;
        gradient[KS3] = p2 * p;
    }

    // Chain rule: p changes by -gain per unit of offset and by x - offset per unit of gain. The
    // temperature coefficients then only multiply these by dt or dt2.
    const double by_offset = -dy_dp * gain;
    const double by_gain = dy_dp * (x - offset);
    gradient[OFFSET] = by_offset;
    if (terms.offset_order >= 1) gradient[CT1] = by_offset * dt;
    if (terms.offset_order >= 2) gradient[CT2] = by_offset * dt2;
    gradient[SENS] = by_gain;
    if (terms.gain_order >= 1) gradient[STC1] = by_gain * dt;
    if (terms.gain_order >= 2) gradient[STC2] = by_gain * dt2;
    return y;
}

double predict(int model_type, CoefficientView c, double x, double temperature,
               double reference_temperature)
{
    const auto terms = model_terms(model_type);
    return terms ? predict(*terms, c, x, temperature, reference_temperature) : 0.0;
}

double cost(int model_type, CoefficientView c, std::span<const Point> points,
            double reference_temperature)
{
    if (points.empty()) return std::numeric_limits<double>::quiet_NaN();
    const auto terms = model_terms(model_type);
    double sum = 0.0;
    for (const Point& pt : points) {
        const double y =
            terms ? predict(*terms, c, pt.input, pt.temperature, reference_temperature) : 0.0;
        // A NaN residual carries through the sum to the result. refine() tests for that, and the
        // swarm's comparisons come out false on it.
        const double residual = y - pt.target;
        sum += residual * residual;
    }
    return sum / static_cast<double>(points.size());
}

}  // namespace zolvek
