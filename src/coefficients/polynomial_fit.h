// The polynomial fit of the algorithm test: least squares through
// polynomials made orthogonal over the sample points by the three-term
// recurrence (Forsythe's method), accumulated into power-basis
// coefficients, in single precision.
//
//   Q0(x) = 1,  Q1(x) = x − α1,  Qj(x) = (x − αj)·Qj−1(x) − βj·Qj−2(x)
//   αj = Σ x·Qj−1² / Σ Qj−1²,    βj = Σ Qj−1² / Σ Qj−2²   (β1 = Σ Q1²/n)
//   p(x) = Σ cj·Qj(x),  cj = Σ y·Qj / Σ Qj²
//
// All sums and coefficients are held as float; products are formed in
// double and rounded on storing. Worked example: x = (−0.4, 0, 0.4),
// y = (4/24, 11/24, 20/24) give a = (0.458333, 0.833333, 0.260417) and
// residuals 0.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace rm::coefficients {

inline constexpr int kMaxFitCoefficients = 20;

struct PolynomialFit {
    std::vector<float> a;          // a[k] multiplies x^k; m of them (after the clamps)
    float spare = 0;               // always 0
    std::array<float, 3> residual{};  // Σ e², Σ |e|, max |e| with e = p(x) − y
};

// Fits m coefficients to the n = min(x.size(), y.size()) points; m is
// lowered to n and to 20. Points whose x all coincide give the mean alone
// (the higher polynomials vanish there and add nothing).
PolynomialFit polynomialFit(std::span<const float> x, std::span<const float> y, int m);

}  // namespace rm::coefficients
