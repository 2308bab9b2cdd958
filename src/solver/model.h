// The transmitter's pressure compensation model and the cost that the solver
// minimises. Each model type uses only some terms; the terms it does not use
// are left out of the formula, so values held in those coefficients never
// reach the prediction.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace zolvek {

inline constexpr std::size_t kCoefficientCount = 8;

// Coefficient indexes, fixed by the library's interface.
enum Coefficient : std::size_t {
    OFFSET = 0,
    CT1 = 1,
    CT2 = 2,
    SENS = 3,
    STC1 = 4,
    STC2 = 5,
    KS = 6,
    KS3 = 7,
};

using Coefficients = std::array<double, kCoefficientCount>;
using CoefficientView = std::span<const double, kCoefficientCount>;

struct Point {
    double target;       // output to reach, fraction of full scale (offset already taken off)
    double temperature;  // degC
    double input;        // normalised pressure input
};

// Which terms a model type uses:
//   O = OFFSET [+ CT1 dT [+ CT2 dT^2]]           offset_order 0..2
//   G = SENS   [+ STC1 dT [+ STC2 dT^2]]         gain_order 0..2
//   y = P [+ KS P^2 [+ KS3 P^3]], P = (x - O) G  linearity_order 1..3
struct ModelTerms {
    int offset_order;
    int gain_order;
    int linearity_order;
};

// Terms of model type 1..10; nothing for any other type (which predicts 0).
std::optional<ModelTerms> model_terms(int model_type);

// True for the coefficients that the type's terms use (the searched ones);
// all false for a type outside 1..10.
std::array<bool, kCoefficientCount> searched_coefficients(int model_type);

// Predicted output at input x and temperature T, with dT = T - T0.
double predict(const ModelTerms& terms, CoefficientView c, double x, double temperature,
               double reference_temperature);
double predict(int model_type, CoefficientView c, double x, double temperature,
               double reference_temperature);

// The prediction and its derivatives by the eight coefficients at the same
// point; the derivative by a coefficient the terms leave out is 0.
double predict_with_gradient(const ModelTerms& terms, CoefficientView c, double x,
                             double temperature, double reference_temperature,
                             Coefficients& gradient);

// Mean over the points of (prediction - target)^2. NaN for no points.
double cost(int model_type, CoefficientView c, std::span<const Point> points,
            double reference_temperature);

}  // namespace zolvek
