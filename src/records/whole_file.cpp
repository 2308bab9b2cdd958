/*
 * Writes files so that a reader never meets a half-written one under the final name. Both writers
 * let a filler put the bytes into a temporary file in the target's folder, then give it its name
 * in a single step. They differ in that step: a new file looks for a free name, a replacement
 * renames over the old file. A guard object removes the temporary file on every other way out.
 */
#include "records/whole_file.h"

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

namespace rm::records {

namespace {

namespace fs = std::filesystem;

// Going through char8_t makes the path read the bytes as UTF-8 instead of the platform's narrow
// encoding.
fs::path pathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string textOf(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// A temporary name beside `target` that no other writer picks.
fs::path temporaryBeside(const fs::path& target)
{
    // The random number separates processes and the atomic counter separates calls within one,
    // giving names such as ".a.csv.12345-1.part". Staying in the target's folder matters because
    // hard links and renames do not cross file systems.
    static std::atomic<unsigned> counter{0};
    static const unsigned process = std::random_device{}();
    const std::u8string name = u8"." + target.filename().u8string() + u8"." +
                               pathOf(std::to_string(process) + "-" + std::to_string(++counter)).u8string() +
                               u8".part";
    return target.parent_path() / name;
}

// Removes the temporary file on the way out unless it was given its name.
class Temporary {
public:
    explicit Temporary(fs::path path) : path_(std::move(path)) {}
    ~Temporary()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove(path_, ignored);
    }
    // A copy would delete the file while the other object still needs it.
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    const fs::path& path() const { return path_; }
    void renamed() { path_.clear(); }

private:
    fs::path path_;
};

enum class Naming { Done, Taken, Failed };

// Gives the complete file `temporary` the name `to` unless a file (or a
// link, or a folder) has it.
Naming name(Temporary& temporary, const fs::path& to)
{
    std::error_code ec;
    fs::create_hard_link(temporary.path(), to, ec);
    if (!ec) return Naming::Done;  // the temporary name goes with `temporary`
    // Looks at the entry itself without following it, so a link pointing nowhere still counts as a
    // taken name.
    const fs::file_type there = fs::symlink_status(to, ec).type();
    if (there != fs::file_type::not_found && there != fs::file_type::none) return Naming::Taken;
    // A file system without hard links: renamed onto the free name.
    fs::rename(temporary.path(), to, ec);
    if (ec) return Naming::Failed;
    temporary.renamed();
    return Naming::Done;
}

}  // namespace

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    return textOf(pathOf(folder) / pathOf(name));
}

bool fillFile(const fs::path& path, std::string_view bytes)
{
    // A failed open or write leaves the stream in a failed state, so the single test at the end
    // covers all the steps.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();  // a full disk shows when the last bytes go out
    return static_cast<bool>(out);
}

WrittenFile writeNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         std::string_view bytes, const FileFiller& fill)
{
    WrittenFile result;
    const fs::path dir = pathOf(folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        result.failure = "文件夹无法创建：" + folder;
        return result;
    }
    const fs::path first = dir / pathOf(base + extension);
    // Filled once, outside the loop; only the final name changes between tries.
    Temporary temporary(temporaryBeside(first));
    if (!fill(temporary.path(), bytes)) {
        result.failure = "文件无法写入：" + textOf(first);
        return result;
    }
    // With base "a" and ".csv" the names tried are a.csv, a_2.csv, a_3.csv and so on to a_999.csv.
    // `continue` inside the switch moves on to the next number, while a failure ends the search.
    for (int n = 1; n <= kMaxSameNameFiles; ++n) {
        const fs::path to = n == 1 ? first : dir / pathOf(base + "_" + std::to_string(n) + extension);
        switch (name(temporary, to)) {
        case Naming::Done:
            result.ok = true;
            result.path = textOf(to);
            return result;
        case Naming::Taken: continue;
        case Naming::Failed: result.failure = "文件无法写入：" + textOf(to); return result;
        }
    }
    result.failure = "同名文件过多：" + textOf(first);
    return result;
}

bool replaceFile(const std::string& path, std::string_view bytes, const FileFiller& fill)
{
    const fs::path target = pathOf(path);
    Temporary temporary(temporaryBeside(target));
    if (!fill(temporary.path(), bytes)) return false;
    std::error_code ec;
    // Unlike name(), this is meant to replace: rename puts the new file over an existing one, and
    // on an error the old file stays.
    fs::rename(temporary.path(), target, ec);
    if (ec) return false;
    temporary.renamed();
    return true;
}

}  // namespace rm::records
