// The compensation model written out in full, all eight terms, apart from the
// library's own code: the tests check the library's returned error against it.
// With the unused coefficients at 0 the full formula is every type's formula.
#pragma once

#include <cstddef>

namespace zolvektest {

inline double full_model(const double c[8], double x, double t, double t0)
{
    const double d = t - t0;
    const double o = c[0] + c[1] * d + c[2] * d * d;
    const double g = c[3] + c[4] * d + c[5] * d * d;
    const double p = (x - o) * g;
    return p + c[6] * p * p + c[7] * p * p * p;
}

inline double full_model_error(const double c[8], const double* targets, const double* temps,
                               const double* inputs, std::size_t n, double t0, double r)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = full_model(c, inputs[i], temps[i], t0) - (targets[i] - r);
        sum += e * e;
    }
    return sum / static_cast<double>(n);
}

}  // namespace zolvektest
