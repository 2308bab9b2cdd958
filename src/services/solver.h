// The coefficient solver as the program reaches it: the function CalibrateP
// of the solver library zolvek (solver/zolvek.h), bound by file name from
// the program's own folder when it is first needed and kept for the run.
//
//   std::string why;
//   rm::services::Solver* solver = loader.solver(why);      // null: `why` says why
//   std::array<double, 9> results{};              // MSE, then the eight coefficients
//   solver->calibrateP(targets, temperatures, inputs, 25.0, r, n, type, results);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rm::services {

// The mean squared error, then OFFSET, CT1, CT2, SENS, STC1, STC2, KS, KS3.
using SolverResults = std::array<double, 9>;

class Solver {
public:
    virtual ~Solver() = default;
    // One call of CalibrateP: `count` points from the three arrays, the
    // reference temperature, the target offset and the model type; all nine
    // results are written. Returns the library's return value.
    virtual std::int32_t calibrateP(const double* targets, const double* temperatures, const double* inputs,
                                    double referenceTemperature, double targetOffset, std::int32_t count,
                                    std::int32_t modelType, SolverResults& results) = 0;
};

class SolverLoader {
public:
    virtual ~SolverLoader() = default;
    // The solver, loaded on the first call that succeeds and kept; null when
    // it cannot be loaded, with the reason in `problem` (a line for the
    // operator). A failed load is tried again at the next call.
    virtual Solver* solver(std::string& problem) = 0;
};

// The library's file name on this platform: "zolvek.dll", "libzolvek.dylib"
// or "libzolvek.so".
std::string_view solverLibraryFileName();

// The solver library at `path` (UTF-8), loaded with the platform's loader
// (LoadLibrary, dlopen) and unloaded when this object goes.
class SharedLibrarySolverLoader final : public SolverLoader {
public:
    explicit SharedLibrarySolverLoader(std::string path);
    ~SharedLibrarySolverLoader() override;
    SharedLibrarySolverLoader(const SharedLibrarySolverLoader&) = delete;
    SharedLibrarySolverLoader& operator=(const SharedLibrarySolverLoader&) = delete;

    Solver* solver(std::string& problem) override;
    const std::string& path() const { return path_; }

private:
    class Library;
    std::string path_;
    std::unique_ptr<Library> library_;
};

}  // namespace rm::services
