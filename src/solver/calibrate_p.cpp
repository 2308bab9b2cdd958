// The library's one export. Everything crosses by address; the arrays are
// read only and copied before use.
#include <iostream>
#include <span>

#include "solver/calibrate.h"
#include "solver/random_source.h"
#include "solver/zolvek.h"

namespace {

void put(double* out, double value)
{
    if (out) *out = value;
}

}  // namespace

extern "C" ZOLVEK_API int32_t CalibrateP(const double* targets, const double* temperatures,
                                         const double* inputs,
                                         const double* reference_temperature,
                                         const double* target_offset,
                                         const int32_t* point_count, const int32_t* model_type,
                                         double* mean_squared_error, double* offset, double* ct1,
                                         double* ct2, double* sens, double* stc1, double* stc2,
                                         double* ks, double* ks3)
{
    // A point count below 1 (or a missing input) leaves nothing to fit: the
    // arrays are not read and calibrate() answers with zero coefficients and a
    // NaN error, without printing or touching the generator.
    std::size_t n = 0;
    if (targets && temperatures && inputs && reference_temperature && target_offset &&
        point_count && model_type && *point_count > 0)
        n = static_cast<std::size_t>(*point_count);

    const zolvek::Calibration result = zolvek::calibrate(
        std::span<const double>(targets, n), std::span<const double>(temperatures, n),
        std::span<const double>(inputs, n), n ? *reference_temperature : 0.0,
        n ? *target_offset : 0.0, n ? static_cast<int>(*model_type) : 0,
        zolvek::process_random(), std::cout);
    std::cout.flush();

    put(mean_squared_error, result.mean_squared_error);
    double* const coefficient_out[] = {offset, ct1, ct2, sens, stc1, stc2, ks, ks3};
    for (std::size_t j = 0; j < zolvek::kCoefficientCount; ++j)
        put(coefficient_out[j], result.coefficients[j]);
    return 0;
}
