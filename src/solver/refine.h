// Local refinement of the swarm's result: Levenberg-Marquardt on the
// coefficients that the model type searches, from the swarm's best vector.
//
// The swarm explores the whole space but closes in slowly; near its best it
// stops short of the least-squares minimum by orders of magnitude (the
// four-point model on a bowed sensor, which the model fits exactly, is left
// at a few 1e-8). From there the model is nearly linear in its coefficients
// and a damped Gauss-Newton step converges in a few iterations.
//
// The step solves (J'J + lambda diag(J'J)) d = -J'r, with J the derivatives of
// the predictions by the searched coefficients and r the residuals. The
// equations are scaled to a unit diagonal and solved by Cholesky
// factorisation. A step that does not lower the sum of squares is refused and
// lambda raised tenfold; an accepted one lowers lambda tenfold.
//
// The refinement leaves the start as it is when
//   - the model type is outside 1..10, or there are no points;
//   - the start's cost, a residual or a derivative is not a finite number
//     (a point holding NaN or an infinity);
//   - the normal equations at the start are singular: a derivative column that
//     is all zero or one that depends on the others (every point at the same
//     temperature for a type with temperature terms, fewer distinct points
//     than searched coefficients), where the coefficients are not determined
//     by the points;
//   - its end vector's cost, as cost() computes it, is not strictly lower.
// The coefficients the type does not search are never changed.
#pragma once

#include <span>

#include "solver/model.h"

namespace zolvek {

inline constexpr int kRefineMaxIterations = 100;
// Smallest pivot of the unit-diagonal normal equations still taken as
// regular (their condition number stays below about 1e12).
inline constexpr double kRefineSingularPivot = 1e-12;
// Stop once an accepted step lowers the sum of squares by less than this
// fraction of it.
inline constexpr double kRefineRelativeGain = 1e-14;

struct Refinement {
    Coefficients coefficients{};  // the start when not accepted
    double cost = 0.0;            // cost() of `coefficients`
    int iterations = 0;           // accepted steps
    bool accepted = false;        // true when the result is the refined vector
};

Refinement refine(int model_type, const Coefficients& start, std::span<const Point> points,
                  double reference_temperature);

}  // namespace zolvek
