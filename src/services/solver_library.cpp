/*
 * Loads the coefficient solver at run time and puts its C entry point behind the Solver interface.
 * Two sets of small helpers, one for Windows and one for dlopen systems, hide the platform, so the
 * loader itself is written once. The first successful load creates a Library that owns the handle;
 * later calls return that same object.
 */
#include <utility>

#include "services/solver.h"
#include "solver/zolvek.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace rm::services {

namespace {

#if defined(_WIN32)
using Handle = HMODULE;

std::wstring widePath(const std::string& utf8)
{
    // MultiByteToWideChar fails on a length of zero, so an empty path is answered here.
    if (utf8.empty()) return {};
    // This first call only measures. The length is passed explicitly, so n counts no terminator;
    // the wstring supplies its own.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

Handle openLibrary(const std::string& path, std::string& problem)
{
    Handle h = LoadLibraryW(widePath(path).c_str());
    if (!h) problem = "LoadLibrary error " + std::to_string(GetLastError());
    return h;
}

void* symbol(Handle h, const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); }
void closeLibrary(Handle h) { FreeLibrary(h); }
#else
using Handle = void*;

Handle openLibrary(const std::string& path, std::string& problem)
{
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, not in the middle
    // of a calibration.
    Handle h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        problem = why ? why : "dlopen failed";
    }
    return h;
}

void* symbol(Handle h, const char* name) { return dlsym(h, name); }
void closeLibrary(Handle h) { dlclose(h); }
#endif

}  // namespace

std::string_view solverLibraryFileName()
{
#if defined(_WIN32)
    return "zolvek.dll";
#elif defined(__APPLE__)
    return "libzolvek.dylib";
#else
    return "libzolvek.so";
#endif
}

// The loaded library and its CalibrateP.
class SharedLibrarySolverLoader::Library final : public Solver {
public:
    // Takes over the handle, which the destructor closes; calibrate_ is valid only until then.
    Library(Handle handle, ZolvekCalibratePFn calibrate) : handle_(handle), calibrate_(calibrate) {}
    ~Library() override { closeLibrary(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    std::int32_t calibrateP(const double* targets, const double* temperatures, const double* inputs,
                            double referenceTemperature, double targetOffset, std::int32_t count,
                            std::int32_t modelType, SolverResults& r) override
    {
        // The library takes its scalars by address. These are this call's own copies, so nothing
        // written to them reaches the caller.
        return calibrate_(targets, temperatures, inputs, &referenceTemperature, &targetOffset, &count, &modelType,
                          &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8]);
    }

private:
    Handle handle_;
    ZolvekCalibratePFn calibrate_;
};

SharedLibrarySolverLoader::SharedLibrarySolverLoader(std::string path) : path_(std::move(path)) {}

// Defined here because unique_ptr needs the complete Library type to delete it.
SharedLibrarySolverLoader::~SharedLibrarySolverLoader() = default;

Solver* SharedLibrarySolverLoader::solver(std::string& problem)
{
    if (library_) return library_.get();
    std::string why;
    Handle h = openLibrary(path_, why);
    if (!h) {
        problem = path_ + ": " + why;
        return nullptr;
    }
    auto calibrate = reinterpret_cast<ZolvekCalibratePFn>(symbol(h, ZOLVEK_CALIBRATE_SYMBOL));
    if (!calibrate) {
        // No Library owns the handle yet, so it has to be closed by hand; library_ stays empty and
        // the next call tries again.
        closeLibrary(h);
        problem = path_ + ": no export " ZOLVEK_CALIBRATE_SYMBOL;
        return nullptr;
    }
    library_ = std::make_unique<Library>(h, calibrate);
    return library_.get();
}

}  // namespace rm::services
