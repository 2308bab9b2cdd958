// Files the program writes for the user (the history's CSV export, the PDF
// reports) and its own small settings files: written whole or not at all.
//
// The bytes go first to a temporary file beside the final one; only when it
// is complete does it take its final name. A write that fails (a full disk,
// a folder that cannot be written) removes the temporary file and leaves
// nothing under the final name.
//
// A new file never takes the place of another: "<base><ext>" when that name
// is free, else "<base>_2<ext>", "<base>_3<ext>", ... up to
// kMaxSameNameFiles. The name is taken with a hard link, which fails rather
// than replace a file; on a file system without hard links the temporary
// file is renamed onto a name found free.
//
//   const WrittenFile f = writeNewFile(folder, "history_20261213-173005", ".csv", csv);
//   status(f.ok ? "已导出：" + f.path : "导出失败：" + f.failure);
//
// Paths are UTF-8 text.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace rm::records {

inline constexpr int kMaxSameNameFiles = 999;

struct WrittenFile {
    bool ok = false;
    std::string path;     // the file written
    std::string failure;  // a short Chinese text naming the path, when not ok
};

// Puts `bytes` into the file `path` (created or emptied); false when they
// are not all there.
using FileFiller = std::function<bool(const std::filesystem::path& path, std::string_view bytes)>;
bool fillFile(const std::filesystem::path& path, std::string_view bytes);

// "<folder>/<name>".
std::string pathInFolder(const std::string& folder, const std::string& name);

// Writes `bytes` as a new file of `folder` (made when missing).
WrittenFile writeNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         std::string_view bytes, const FileFiller& fill = fillFile);

// Writes `bytes` as the file `path`, replacing the one there only when
// complete; false (the file as it was) when it could not.
bool replaceFile(const std::string& path, std::string_view bytes, const FileFiller& fill = fillFile);

}  // namespace rm::records
