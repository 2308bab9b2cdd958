/*
 * Fits a polynomial by least squares without solving a linear system: each pass of the main loop
 * builds the next orthogonal polynomial from the two before it, projects y onto it and adds that
 * share to the power-basis coefficients. The passes depend on the norm, alpha and beta left by the
 * one before, so their order is fixed. A last pass over the points evaluates the finished
 * polynomial and gathers the three residuals.
 */
#include "coefficients/polynomial_fit.h"

#include <algorithm>
#include <cmath>

namespace rm::coefficients {

namespace {

float rounded(double v) { return static_cast<float>(v); }

// Σ f(i) over the points, each term formed in double, the sum held as float.
template <class F>
float sum(std::size_t n, F term)
{
    float s = 0;
    for (std::size_t i = 0; i < n; ++i) s = rounded(static_cast<double>(s) + term(i));
    return s;
}

// Value of a polynomial given by its power-basis coefficients.
float evaluate(const std::vector<float>& p, float x)
{
    float v = 0;
    // Horner's scheme from the highest coefficient down: p = (1, 2, 3) at x = 2 gives 3, 8, 17.
    // The condition compares before it decrements, so the unsigned index ends at 0 without
    // wrapping into the body.
    for (std::size_t k = p.size(); k-- > 0;) v = rounded(static_cast<double>(v) * x + p[k]);
    return v;
}

}  // namespace

PolynomialFit polynomialFit(std::span<const float> x, std::span<const float> y, int m)
{
    const std::size_t n = std::min(x.size(), y.size());
    // With no points the upper limit is 0, so m becomes 0 and the return below comes before any
    // division by the count.
    m = std::clamp(m, 0, std::min(static_cast<int>(n), kMaxFitCoefficients));
    PolynomialFit fit;
    fit.a.assign(static_cast<std::size_t>(m), 0.0f);
    if (m == 0) return fit;

    const auto size = static_cast<std::size_t>(m);
    // Power-basis coefficients of Q_{j−2}, Q_{j−1} and Q_j.
    std::vector<float> older(size, 0.0f), previous(size, 0.0f), current(size, 0.0f);
    previous[0] = 1.0f;
    const float count = static_cast<float>(n);
    float alpha = rounded(sum(n, [&](std::size_t i) { return static_cast<double>(x[i]); }) / count);
    float beta = 0;
    float previousNorm = count;  // Σ Q0²
    fit.a[0] = rounded(sum(n, [&](std::size_t i) { return static_cast<double>(y[i]); }) / count);

    for (std::size_t j = 1; j < size; ++j) {
        // Q_j = (x − α)·Q_{j−1} − β·Q_{j−2}, from the highest power down.
        for (std::size_t k = j + 1; k-- > 0;) {
            // At k = j both older terms are still 0, so the leading coefficient is the 1 carried
            // up from previous[j − 1].
            double v = -static_cast<double>(alpha) * previous[k] - static_cast<double>(beta) * older[k];
            if (k > 0) v += previous[k - 1];
            current[k] = rounded(v);
        }
        std::vector<float> q(n);
        for (std::size_t i = 0; i < n; ++i) q[i] = evaluate(current, x[i]);
        const float norm = sum(n, [&](std::size_t i) { return static_cast<double>(q[i]) * q[i]; });
        // The negated test also stops on a NaN norm, before the division; the coefficients
        // gathered so far stand.
        if (!(norm > 0)) break;  // the points cannot tell this polynomial apart from 0
        const float c = rounded(sum(n, [&](std::size_t i) { return static_cast<double>(y[i]) * q[i]; }) / norm);
        for (std::size_t k = 0; k <= j; ++k) fit.a[k] = rounded(fit.a[k] + static_cast<double>(c) * current[k]);
        // Prepares the next pass, so it must run before previousNorm is overwritten.
        beta = rounded(static_cast<double>(norm) / previousNorm);
        alpha = rounded(sum(n, [&](std::size_t i) { return static_cast<double>(x[i]) * q[i] * q[i]; }) / norm);
        previousNorm = norm;
        older = previous;
        previous = current;
    }

    for (std::size_t i = 0; i < n; ++i) {
        const float e = rounded(static_cast<double>(evaluate(fit.a, x[i])) - y[i]);
        fit.residual[0] = rounded(fit.residual[0] + static_cast<double>(e) * e);
        fit.residual[1] = rounded(fit.residual[1] + std::fabs(static_cast<double>(e)));
        fit.residual[2] = std::max(fit.residual[2], std::fabs(e));
    }
    return fit;
}

}  // namespace rm::coefficients
