// zolvek_bench: how fast the calibration is and how close it gets, per model
// type, on synthetic but realistic calibration data: the particle swarm's cost,
// the cost after the local refinement, and the least-squares optimum.
//
// Each data set is a piezoresistive bridge read by the chip's 24-bit ADC:
// offset and span in ADC counts, first- and second-order temperature drift of
// both, and a parabolic non-linearity of 0.1 to 1 % of full scale. Readings
// are normalised exactly as the coefficient computation does before it calls
// the solver (gain scale a from 0.3336 upward, digital gain 2^g, fine gain
// 1 + q, pre-offset at the middle of row 0's span), raising a by 0.1 while
// the sensitivity would come out above 2. Targets are the standard outputs
// over the output full scale (24 mA, 5.03 V or 11 V).
//
// For every model type and data set: 20 seeds, each one a whole calibration
// (both clock seedings falling in the same second): the search and the
// refinement timed apart (the refinement as the mean of repeated runs, its
// time being far below the clock's reach for a single run); then the lowest
// cost a least-squares fit of the same model reaches on the same points
// (Levenberg-Marquardt with an analytic Jacobian from several starts, written
// here independently of the library).
//
// Usage: zolvek_bench [seeds]   (default 20)
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "solver/calibrate.h"
#include "solver/random_source.h"
#include "solver/refine.h"
#include "solver/swarm.h"

namespace {

constexpr double kTwo23 = 8388608.0;
constexpr double kReferenceTemperature = 25.0;
// A mean squared residual below this is rounding: the model fits exactly.
constexpr double kExactFit = 1e-24;

struct Sensor {
    const char* name;
    // Output: standard values at zero and full pressure, and the divisor.
    double out_low, out_high, divisor;
    // Bridge, in ADC counts after the analogue gain.
    double offset, span;
    double offset_drift1, offset_drift2;  // counts per degC, per degC^2
    double span_drift1, span_drift2;      // fraction per degC, per degC^2
    double nonlinearity;                  // bow at mid-scale, fraction of full scale
    std::array<double, 3> row_temperatures;
};

const Sensor kSensors[] = {
    // 4..20 mA, mild: 0.1 % FS bow, small drifts.
    {"A 4-20mA", 4.0, 20.0, 24.0, 150000, 3.2e6, 300, 0.5, -0.0008, 2e-6, 0.001, {25, -20, 85}},
    // 0.5..4.5 V ratiometric, typical: 0.4 % FS bow, -0.19 %/degC span drift.
    {"B 0.5-4.5V", 0.5, 4.5, 5.03, -420000, 4.5e6, -900, 2.0, -0.0019, 4e-6, 0.004, {25, -10, 70}},
    // 0..10 V, harsh: 1 % FS bow, strong drifts, wide temperature range.
    {"C 0-10V", 0.0, 10.0, 11.0, 900000, 2.1e6, 1500, -4.0, 0.0025, -6e-6, 0.01, {20, -40, 105}},
    // 4..20 mA, strongly bowed: 2 % FS, as an RTD over 0..400 degC.
    {"D 4-20mA 2%", 4.0, 20.0, 24.0, -60000, 2.8e6, -500, 1.0, -0.0012, 3e-6, 0.02, {25, -30, 90}},
};

struct Layout {
    int rows, columns;
};

// Model type -> temperature rows x pressure points (type 10 on the 3 x 3 set).
Layout layout_of(int type)
{
    static const Layout layouts[] = {{1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3},
                                     {2, 4}, {3, 2}, {3, 3}, {3, 4}, {3, 3}};
    return layouts[type - 1];
}

struct DataSet {
    std::vector<double> targets, temperatures, inputs;
    double gain_scale;
};

double raw_reading(const Sensor& s, double fraction, double temperature)
{
    const double d = temperature - 25.0;
    const double bowed = fraction + s.nonlinearity * 4.0 * fraction * (1.0 - fraction);
    const double offset = s.offset + s.offset_drift1 * d + s.offset_drift2 * d * d;
    const double span = s.span * (1.0 + s.span_drift1 * d + s.span_drift2 * d * d);
    return std::nearbyint(offset + span * bowed);
}

DataSet build(const Sensor& s, Layout layout)
{
    std::vector<std::vector<double>> readings(layout.rows);
    std::vector<double> standards(layout.columns);
    for (int j = 0; j < layout.columns; ++j) {
        const double u = static_cast<double>(j) / (layout.columns - 1);
        standards[j] = s.out_low + (s.out_high - s.out_low) * u;
        for (int k = 0; k < layout.rows; ++k)
            readings[k].push_back(raw_reading(s, u, s.row_temperatures[k]));
    }

    const double low = readings[0].front();
    const double span = readings[0].back() - low;
    double a = 0.3336;
    for (;;) {
        // The gain scale search: the first g whose fine gain stays within +-0.5.
        double f = 0, q = 0;
        int g = -1;
        for (; a <= 1.2; a += 0.01) {
            f = a * kTwo23 / span;
            for (int k = 0; k <= 3 && g < 0; ++k) {
                const double fine = f / std::ldexp(1.0, k) - 1.0;
                if (-0.5 < fine && fine < 0.5) g = k;
            }
            if (g >= 0) break;
        }
        if (g < 0) {
            std::fprintf(stderr, "no gain fits %s\n", s.name);
            std::exit(1);
        }
        q = f / std::ldexp(1.0, g) - 1.0;
        const double scale = std::ldexp(1.0, g) * (1.0 + q);
        const double pre_offset = low + (a / 2) * kTwo23 / scale;

        DataSet d;
        d.gain_scale = a;
        for (int k = 0; k < layout.rows; ++k)
            for (int j = 0; j < layout.columns; ++j) {
                d.targets.push_back(standards[j] / s.divisor);
                d.temperatures.push_back(s.row_temperatures[k]);
                d.inputs.push_back(scale * (readings[k][j] - pre_offset) / kTwo23);
            }
        // The program retries with a + 0.1 when SENS comes out above 2.
        const double slope = (d.targets[layout.columns - 1] - d.targets[0]) /
                             (d.inputs[layout.columns - 1] - d.inputs[0]);
        if (slope <= 2.0) return d;
        a += 0.1;
    }
}

// ---- Least-squares reference, independent of the library --------------------

struct Terms {
    int offset_order, gain_order, linearity_order;
};
Terms terms_of(int type)
{
    static const Terms t[] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {1, 1, 1}, {1, 1, 2},
                              {1, 1, 3}, {2, 2, 1}, {2, 2, 2}, {2, 2, 3}, {2, 0, 2}};
    return t[type - 1];
}
std::vector<int> free_coefficients(Terms t)
{
    std::vector<int> v{0};
    if (t.offset_order >= 1) v.push_back(1);
    if (t.offset_order >= 2) v.push_back(2);
    v.push_back(3);
    if (t.gain_order >= 1) v.push_back(4);
    if (t.gain_order >= 2) v.push_back(5);
    if (t.linearity_order >= 2) v.push_back(6);
    if (t.linearity_order >= 3) v.push_back(7);
    return v;
}

// Residuals y - t and their derivatives by all eight coefficients (the held
// ones are 0 and their columns unused).
void residuals(const DataSet& d, const std::array<double, 8>& c, std::vector<double>& r,
               std::vector<std::array<double, 8>>* jacobian)
{
    const std::size_t n = d.targets.size();
    r.resize(n);
    if (jacobian) jacobian->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double dt = d.temperatures[i] - kReferenceTemperature;
        const double o = c[0] + c[1] * dt + c[2] * dt * dt;
        const double g = c[3] + c[4] * dt + c[5] * dt * dt;
        const double p = (d.inputs[i] - o) * g;
        r[i] = p + c[6] * p * p + c[7] * p * p * p - d.targets[i];
        if (jacobian) {
            const double dy_dp = 1 + 2 * c[6] * p + 3 * c[7] * p * p;
            const double dp_do = -g, dp_dg = d.inputs[i] - o;
            auto& row = (*jacobian)[i];
            row = {dy_dp * dp_do,      dy_dp * dp_do * dt,      dy_dp * dp_do * dt * dt,
                   dy_dp * dp_dg,      dy_dp * dp_dg * dt,      dy_dp * dp_dg * dt * dt,
                   p * p,              p * p * p};
        }
    }
}

double sum_of_squares(const std::vector<double>& r)
{
    double s = 0;
    for (double v : r) s += v * v;
    return s;
}

// Solves A x = b (m x m, row-major) by elimination with partial pivoting.
bool solve(std::vector<long double> a, std::vector<long double> b, std::vector<double>& x)
{
    const std::size_t m = b.size();
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < m; ++row)
            if (std::fabs(a[row * m + col]) > std::fabs(a[pivot * m + col])) pivot = row;
        if (a[pivot * m + col] == 0) return false;
        for (std::size_t k = 0; k < m; ++k) std::swap(a[col * m + k], a[pivot * m + k]);
        std::swap(b[col], b[pivot]);
        for (std::size_t row = col + 1; row < m; ++row) {
            const long double f = a[row * m + col] / a[col * m + col];
            for (std::size_t k = col; k < m; ++k) a[row * m + k] -= f * a[col * m + k];
            b[row] -= f * b[col];
        }
    }
    x.assign(m, 0);
    for (std::size_t i = m; i-- > 0;) {
        long double s = b[i];
        for (std::size_t k = i + 1; k < m; ++k) s -= a[i * m + k] * x[k];
        x[i] = static_cast<double>(s / a[i * m + i]);
    }
    return true;
}

// Levenberg-Marquardt from one start; returns the mean squared residual.
double levenberg_marquardt(const DataSet& d, const std::vector<int>& free,
                           std::array<double, 8> c)
{
    static const double scale[8] = {1, 1e-3, 1e-5, 1, 1e-3, 1e-5, 1, 1};
    const std::size_t m = free.size();
    std::vector<double> r, trial_r, step;
    std::vector<std::array<double, 8>> jac;
    residuals(d, c, r, &jac);
    double ss = sum_of_squares(r);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 500 && ss > 0; ++iteration) {
        std::vector<long double> a(m * m, 0), b(m, 0);
        for (std::size_t i = 0; i < r.size(); ++i)
            for (std::size_t p = 0; p < m; ++p) {
                const long double jp = jac[i][free[p]] * scale[free[p]];
                b[p] -= jp * r[i];
                for (std::size_t q = 0; q < m; ++q)
                    a[p * m + q] += jp * jac[i][free[q]] * scale[free[q]];
            }
        bool improved = false;
        while (!improved && lambda < 1e12) {
            auto damped = a;
            for (std::size_t p = 0; p < m; ++p)
                damped[p * m + p] += lambda * (a[p * m + p] + 1e-30L);
            if (!solve(damped, b, step)) {
                lambda *= 10;
                continue;
            }
            auto trial = c;
            for (std::size_t p = 0; p < m; ++p) trial[free[p]] += step[p] * scale[free[p]];
            residuals(d, trial, trial_r, nullptr);
            const double trial_ss = sum_of_squares(trial_r);
            if (trial_ss < ss) {
                const bool stalled = ss - trial_ss <= 1e-15 * ss;
                c = trial;
                ss = trial_ss;
                residuals(d, c, r, &jac);
                lambda = std::max(lambda / 10, 1e-15);
                improved = true;
                if (stalled) return ss / static_cast<double>(r.size());
            } else {
                lambda *= 10;
            }
        }
        if (!improved) break;
    }
    return ss / static_cast<double>(r.size());
}

double least_squares_floor(const DataSet& d, int type)
{
    const Terms t = terms_of(type);
    const auto free = free_coefficients(t);

    // Start 1: a straight line through the lowest and highest point of row 0.
    std::size_t top = 0;
    while (top + 1 < d.targets.size() && d.temperatures[top + 1] == d.temperatures[0]) ++top;
    std::array<double, 8> line{};
    line[3] = (d.targets[top] - d.targets[0]) / (d.inputs[top] - d.inputs[0]);
    line[0] = d.inputs[0] - d.targets[0] / line[3];
    double best = levenberg_marquardt(d, free, line);

    // Then random starts over a generous box.
    std::mt19937 engine(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int start = 0; start < 15; ++start) {
        std::array<double, 8> c{};
        c[0] = 0.5 * unit(engine);
        c[3] = 1.25 + 1.25 * unit(engine);
        for (int j : free) {
            if (j == 1 || j == 4) c[j] = 1e-3 * unit(engine);
            if (j == 2 || j == 5) c[j] = 1e-5 * unit(engine);
            if (j == 6 || j == 7) c[j] = 0.5 * unit(engine);
        }
        best = std::min(best, levenberg_marquardt(d, free, c));
    }
    return best;
}

// ---- Swarm runs -------------------------------------------------------------

template <class T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    double search_median_ms, search_worst_ms;
    double refine_median_us, refine_worst_us;
    double swarm_median, swarm_worst;
    double refined_median, refined_worst;
    double floor;
    int refined_accepted;
};

double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

Row measure(const DataSet& d, int type, int seeds)
{
    constexpr int kRefineRepeats = 200;
    std::ostream discard(nullptr);  // diagnostic lines are dropped
    std::vector<zolvek::Point> points;
    for (std::size_t i = 0; i < d.targets.size(); ++i)
        points.push_back({d.targets[i], d.temperatures[i], d.inputs[i]});

    std::vector<double> search_ms, refine_us, swarm_costs, refined_costs;
    int accepted = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        const auto fixed = static_cast<std::uint32_t>(seed);
        zolvek::EngineRandom random([fixed] { return fixed; });
        random.reseed();  // as the calibration does before its search
        auto start = std::chrono::steady_clock::now();
        const auto outcome = zolvek::search(type, points, kReferenceTemperature, random, discard);
        search_ms.push_back(elapsed_ms(start));
        swarm_costs.push_back(zolvek::cost(type, outcome.best, points, kReferenceTemperature));

        zolvek::Refinement refined;
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < kRefineRepeats; ++k)
            refined = zolvek::refine(type, outcome.best, points, kReferenceTemperature);
        refine_us.push_back(1000.0 * elapsed_ms(start) / kRefineRepeats);
        refined_costs.push_back(refined.cost);
        if (refined.accepted) ++accepted;

        // The whole calibration gives the refined result.
        zolvek::EngineRandom again([fixed] { return fixed; });
        const auto whole = zolvek::calibrate(d.targets, d.temperatures, d.inputs,
                                             kReferenceTemperature, 0.0, type, again, discard);
        if (whole.coefficients != refined.coefficients) {
            std::fprintf(stderr, "type %d seed %d: calibration differs from search + refinement\n",
                         type, seed);
            std::exit(1);
        }
    }
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    return {median(search_ms),   worst(search_ms),     median(refine_us),
            worst(refine_us),    median(swarm_costs),  worst(swarm_costs),
            median(refined_costs), worst(refined_costs), least_squares_floor(d, type),
            accepted};
}

}  // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const auto begin = std::chrono::steady_clock::now();

    std::printf("zolvek: swarm, refined and least-squares optimum, %d seeds per row\n"
                "(cost = mean squared residual; rms in %% of the output full scale;\n"
                " ratio = worst refined cost / optimum, \"exact\" when both are below 1e-24)\n\n",
                seeds);
    std::printf("| type | data set    | rows x pts | swarm ms med/max | refine us med/max |"
                " swarm median | swarm worst | refined med | refined worst | LSQ optimum |"
                " ratio   | rms %%FS swarm/refined | refined |\n");
    std::printf("|------|-------------|------------|------------------|-------------------|"
                "--------------|-------------|-------------|---------------|-------------|"
                "---------|-----------------------|---------|\n");
    for (int type = 1; type <= 10; ++type) {
        const Layout layout = layout_of(type);
        for (const Sensor& s : kSensors) {
            const DataSet d = build(s, layout);
            const Row r = measure(d, type, seeds);
            // Both at the level of rounding: the model fits the points exactly.
            char ratio[16];
            if (r.floor < kExactFit && r.refined_worst < kExactFit)
                std::snprintf(ratio, sizeof ratio, "exact");
            else
                std::snprintf(ratio, sizeof ratio, "%.3f", r.refined_worst / r.floor);
            std::printf("| %4d | %-11s | %d x %d      | %7.2f / %6.2f | %7.1f / %7.1f |"
                        " %12.3e | %11.3e | %11.3e | %13.3e | %11.3e | %-7s |"
                        " %9.5f / %9.2e | %3d/%-3d |\n",
                        type, s.name, layout.rows, layout.columns, r.search_median_ms,
                        r.search_worst_ms, r.refine_median_us, r.refine_worst_us, r.swarm_median,
                        r.swarm_worst, r.refined_median, r.refined_worst, r.floor,
                        ratio,
                        100 * std::sqrt(r.swarm_worst), 100 * std::sqrt(r.refined_worst),
                        r.refined_accepted, seeds);
        }
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("\ntotal %.1f s\n", total);
    return 0;
}
