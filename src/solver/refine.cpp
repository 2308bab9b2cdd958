/*
 * Builds the normal equations from the model's gradient, scales them and solves for a damped step,
 * repeating until the gain becomes negligible, damping passes its ceiling or the iteration limit
 * is reached. The helpers work on compact m x m systems over the searched coefficients, and
 * Searched maps their rows back to the vector of eight. In refine(), `lin`, `scaled` and `scale`
 * always describe the current vector `c` while steps are being tried, so they are rebuilt after an
 * accepted step and left alone after a refused one.
 */
#include "solver/refine.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace zolvek {
namespace {

using Matrix = std::array<std::array<double, kCoefficientCount>, kCoefficientCount>;
using Vector = std::array<double, kCoefficientCount>;

// The searched coefficients as indexes into the vector of eight.
struct Searched {
    // Only the first `count` entries mean anything. Type 10 gives 0, 1, 2, 3, 6 with count 5.
    std::array<std::size_t, kCoefficientCount> index{};
    std::size_t count = 0;
};

Searched searched_indexes(int model_type)
{
    Searched s;
    const auto used = searched_coefficients(model_type);
    for (std::size_t j = 0; j < kCoefficientCount; ++j)
        if (used[j]) s.index[s.count++] = j;
    return s;
}

// Normal equations of the linearised problem at one vector, in the searched
// coefficients: a = J'J, g = J'r; `sum` is the sum of squared residuals.
struct Linearisation {
    Matrix a{};
    Vector g{};
    double sum = 0.0;
};

bool linearise(const ModelTerms& terms, const Searched& s, const Coefficients& c,
               std::span<const Point> points, double reference_temperature, Linearisation& out)
{
    // The sums below accumulate, and refine() passes the same object again after each accepted
    // step.
    out = Linearisation{};
    Coefficients gradient{};
    for (const Point& pt : points) {
        const double r =
            predict_with_gradient(terms, c, pt.input, pt.temperature, reference_temperature,
                                  gradient) -
            pt.target;
        out.sum += r * r;
        for (std::size_t p = 0; p < s.count; ++p) {
            const double jp = gradient[s.index[p]];
            out.g[p] += jp * r;
            // Only the lower triangle is summed per point; the loop after the points mirrors it.
            for (std::size_t q = 0; q <= p; ++q) out.a[p][q] += jp * gradient[s.index[q]];
        }
    }
    for (std::size_t p = 0; p < s.count; ++p)
        for (std::size_t q = 0; q < p; ++q) out.a[q][p] = out.a[p][q];

    // `out` is already overwritten when this fails, so the caller must not step from it.
    if (!std::isfinite(out.sum)) return false;
    for (std::size_t p = 0; p < s.count; ++p) {
        if (!std::isfinite(out.g[p])) return false;
        for (std::size_t q = 0; q < s.count; ++q)
            if (!std::isfinite(out.a[p][q])) return false;
    }
    return true;
}

double sum_of_squares(const ModelTerms& terms, const Coefficients& c,
                      std::span<const Point> points, double reference_temperature)
{
    double sum = 0.0;
    for (const Point& pt : points) {
        const double r =
            predict(terms, c, pt.input, pt.temperature, reference_temperature) - pt.target;
        sum += r * r;
    }
    return sum;
}

// Cholesky factorisation in place (lower triangle) of an m x m symmetric
// matrix with a unit diagonal; false when a pivot falls to `min_pivot` or
// below, or is not a number.
bool factorise(Matrix& a, std::size_t m, double min_pivot)
{
    for (std::size_t k = 0; k < m; ++k) {
        double pivot = a[k][k];
        // The pivot is what is left of the diagonal once the earlier columns are taken out. For a
        // unit diagonal with 0.6 beside it, the second pivot is 1 - 0.36 = 0.64 and its factor
        // 0.8; a column that depends on the others leaves about 0.
        for (std::size_t j = 0; j < k; ++j) pivot -= a[k][j] * a[k][j];
        if (!(pivot > min_pivot)) return false;
        a[k][k] = std::sqrt(pivot);
        for (std::size_t i = k + 1; i < m; ++i) {
            double v = a[i][k];
            for (std::size_t j = 0; j < k; ++j) v -= a[i][j] * a[k][j];
            a[i][k] = v / a[k][k];
        }
    }
    return true;
}

// Solves L L' x = b with the factor from factorise().
Vector back_substitute(const Matrix& l, std::size_t m, Vector b)
{
    // First L z = b downwards, then L' x = z upwards, both in the by-value copy of b. L' is read
    // as l[j][i], since factorise() leaves the upper triangle with its old values.
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < i; ++j) b[i] -= l[i][j] * b[j];
        b[i] /= l[i][i];
    }
    for (std::size_t i = m; i-- > 0;) {
        for (std::size_t j = i + 1; j < m; ++j) b[i] -= l[j][i] * b[j];
        b[i] /= l[i][i];
    }
    return b;
}

// The normal equations scaled to a unit diagonal: a_pq / (s_p s_q) with
// s_p = sqrt(a_pp). False when a diagonal element is 0 (a coefficient that
// no point depends on).
bool scale_to_unit_diagonal(const Linearisation& lin, std::size_t m, Matrix& scaled,
                            Vector& scale)
{
    for (std::size_t p = 0; p < m; ++p) {
        // Written as a negation so that NaN fails as well as 0.
        if (!(lin.a[p][p] > 0.0)) return false;
        scale[p] = std::sqrt(lin.a[p][p]);
    }
    // Entries 4, 3, 9 (diagonal, off-diagonal, diagonal) give scales 2 and 3 and an off-diagonal
    // of 3 / 6 = 0.5. This makes the pivot limit independent of the coefficients' very different
    // sizes.
    for (std::size_t p = 0; p < m; ++p)
        for (std::size_t q = 0; q < m; ++q) scaled[p][q] = lin.a[p][q] / (scale[p] * scale[q]);
    return true;
}

}  // namespace

Refinement refine(int model_type, const Coefficients& start, std::span<const Point> points,
                  double reference_temperature)
{
    Refinement unchanged{start, cost(model_type, start, points, reference_temperature), 0, false};
    const auto terms = model_terms(model_type);
    if (!terms || points.empty() || !std::isfinite(unchanged.cost)) return unchanged;

    const Searched s = searched_indexes(model_type);
    const std::size_t m = s.count;

    Coefficients c = start;
    Linearisation lin;
    Matrix scaled{};
    Vector scale{};
    if (!linearise(*terms, s, c, points, reference_temperature, lin) ||
        !scale_to_unit_diagonal(lin, m, scaled, scale))
        return unchanged;
    {
        // Tests the undamped matrix, because damping would hide a singular system. The copy is
        // needed since factorise() overwrites its argument, and `scaled` is used again below.
        Matrix factor = scaled;
        if (!factorise(factor, m, kRefineSingularPivot)) return unchanged;
    }

    constexpr double kLambdaStart = 1e-3;
    constexpr double kLambdaFloor = 1e-12;
    constexpr double kLambdaCeiling = 1e12;
    double lambda = kLambdaStart;
    int iterations = 0;
    // An exact fit cannot be lowered, so the loop is skipped and the start is returned.
    bool done = lin.sum == 0.0;
    while (!done && iterations < kRefineMaxIterations) {
        Vector rhs{};
        // The system is solved for step * scale, so the right side is divided by scale here and
        // the solution once more when it is added to `trial`.
        for (std::size_t p = 0; p < m; ++p) rhs[p] = -lin.g[p] / scale[p];

        bool stepped = false;
        while (!stepped) {
            if (lambda > kLambdaCeiling) {
                done = true;
                break;
            }
            Matrix damped = scaled;
            // Adding lambda to a unit diagonal equals adding lambda times the original diagonal
            // before scaling.
            for (std::size_t p = 0; p < m; ++p) damped[p][p] += lambda;
            if (!factorise(damped, m, 0.0)) {
                lambda *= 10.0;
                continue;
            }
            const Vector step = back_substitute(damped, m, rhs);
            Coefficients trial = c;
            for (std::size_t p = 0; p < m; ++p) trial[s.index[p]] += step[p] / scale[p];
            const double trial_sum =
                sum_of_squares(*terms, trial, points, reference_temperature);
            // A trial sum of NaN fails this test and is refused like a worse one.
            if (trial_sum < lin.sum) {
                // Has to be taken before linearise() replaces lin.sum with the new vector's sum.
                const bool small_gain = lin.sum - trial_sum <= kRefineRelativeGain * lin.sum;
                c = trial;
                ++iterations;
                lambda = std::fmax(lambda / 10.0, kLambdaFloor);
                stepped = true;
                // A vector whose derivatives no longer form regular equations
                // ends the refinement where it is.
                if (small_gain || trial_sum == 0.0 ||
                    !linearise(*terms, s, c, points, reference_temperature, lin) ||
                    !scale_to_unit_diagonal(lin, m, scaled, scale))
                    done = true;
            } else {
                // Only the damping changes for the next try: a larger lambda gives a shorter step
                // from the same vector.
                lambda *= 10.0;
            }
        }
    }

    // Compared with the start's cost by the same function, so rounding differences from the loop's
    // own sums do not decide. NaN also keeps the start.
    const double refined_cost = cost(model_type, c, points, reference_temperature);
    if (!(refined_cost < unchanged.cost)) return unchanged;
    return {c, refined_cost, iterations, true};
}

}  // namespace zolvek
