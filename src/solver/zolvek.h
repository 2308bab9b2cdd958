/* zolvek — fits the eight compensation coefficients of a transmitter's
 * pressure channel to its calibration points (particle-swarm search, then a
 * local least-squares refinement of its best result).
 *
 * The calibration program loads the library by file name (libzolvek.so,
 * zolvek.dll) and calls its one export, CalibrateP, through a pointer of type
 * ZolvekCalibratePFn. Every parameter is passed by address; the three arrays
 * hold `point_count` values each. The library copies its inputs, never
 * writes them, writes all nine outputs on every call and returns 0.
 *
 * Coefficient order: OFFSET, CT1, CT2, SENS, STC1, STC2, KS, KS3.
 */
#ifndef ZOLVEK_H
#define ZOLVEK_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ZOLVEK_BUILDING_LIBRARY)
#    define ZOLVEK_API __declspec(dllexport)
#  else
#    define ZOLVEK_API __declspec(dllimport)
#  endif
#else
#  define ZOLVEK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Name under which the function is exported. */
#define ZOLVEK_CALIBRATE_SYMBOL "CalibrateP"

/*
 * targets[i]      output the transmitter must give at point i (fraction of full scale)
 * temperatures[i] temperature of point i, degC
 * inputs[i]       normalised pressure input of point i
 * reference_temperature  T0, degC (the program passes 25.0)
 * target_offset   r, taken off every target before the fit
 * point_count     n; a count below 1 fits nothing: the coefficients come back
 *                 0, the mean squared error NaN, nothing is printed
 * model_type      1..10 chooses the coefficients used; any other value
 *                 predicts 0 everywhere
 * mean_squared_error and the eight coefficients (*_out) are written on return.
 * (Their names carry _out because <windows.h> defines stc1 and stc2 as
 * macros, and a program may include it first.)
 */
ZOLVEK_API int32_t CalibrateP(const double* targets, const double* temperatures,
                              const double* inputs, const double* reference_temperature,
                              const double* target_offset, const int32_t* point_count,
                              const int32_t* model_type, double* mean_squared_error,
                              double* offset_out, double* ct1_out, double* ct2_out, double* sens_out,
                              double* stc1_out, double* stc2_out, double* ks_out, double* ks3_out);

typedef int32_t (*ZolvekCalibratePFn)(const double* targets, const double* temperatures,
                                      const double* inputs, const double* reference_temperature,
                                      const double* target_offset, const int32_t* point_count,
                                      const int32_t* model_type, double* mean_squared_error,
                                      double* offset_out, double* ct1_out, double* ct2_out,
                                      double* sens_out, double* stc1_out, double* stc2_out,
                                      double* ks_out, double* ks3_out);

#ifdef __cplusplus
}
#endif

#endif /* ZOLVEK_H */
