/*
 * Keeps the operator's skin choice in step between a list control, a one-line file and the skin
 * kit. A change of the list applies the skin first and then writes the file. restore() goes the
 * other way: it sets the list's text and leaves the rest to the change handler that the
 * constructor installs. A typed name goes straight to the kit and leaves the file alone.
 */
#include "shell/skins.h"

#include <fstream>

#include "link/settings_file.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "shell/paths.h"

namespace rm::shell {

namespace {

std::string_view trimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string firstFreeFormatValue(std::string_view line)
{
    // Without a line break the search gives npos and the whole view is kept.
    line = line.substr(0, line.find_first_of("\r\n"));
    const std::string_view s = trimBlanks(line);
    if (!s.empty() && s.front() == '"') {
        const std::string_view inner = s.substr(1);
        // Quotes protect a comma: "a,b" gives a,b. If the closing quote is missing, the rest of
        // the line is taken.
        return std::string(inner.substr(0, inner.find('"')));
    }
    return std::string(trimBlanks(s.substr(0, s.find(','))));
}

std::string freeFormatLine(std::string_view value) { return "\"" + std::string(value) + "\"\r\n"; }

std::optional<std::string> readSkinChoice(const std::string& path)
{
    // A folder, a pipe or a device in its place is passed over like a
    // missing file; so is a skin name no file can have.
    const link::SettingsFile file = link::readSettingsFile(path);
    if (!file.text || trimBlanks(*file.text).empty()) return std::nullopt;
    // Trimming the whole text first skips empty lines at the top; otherwise the cut at the first
    // line break would yield an empty value.
    std::string chosen = firstFreeFormatValue(trimBlanks(*file.text));
    if (link::fileNameProblem(chosen)) return std::nullopt;
    return chosen;
}

bool writeSkinChoice(const std::string& path, std::string_view value)
{
    // Binary mode keeps "\r\n" from becoming "\r\r\n" on Windows.
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << freeFormatLine(value);
    // Flushing before the test lets an error in the buffered write show in the result.
    return static_cast<bool>(out.flush());
}

SkinChoice::SkinChoice(ui::Window& frmTest, SkinKit& kit, std::string programDir)
    : list_(frmTest.get<ui::ComboBox>("ComboBox_pifu")),
      typed_(frmTest.get<ui::TextBox>("Text_PIFU")),
      kit_(kit),
      programDir_(std::move(programDir))
{
    // Both handlers hold this, so the object must stay alive and in place for as long as the
    // controls can fire.
    list_.onChange = [this] { listChanged(); };
    frmTest.get<ui::CommandButton>("Command1").onClick = [this] { applyTyped(); };
}

std::string SkinChoice::choiceFilePath() const
{
    return fileInFolder(programDir_, kSkinChoiceFile);
}

void SkinChoice::fillList()
{
    for (std::string_view skin : kSkinFiles) list_.addItem(std::string(skin));
}

void SkinChoice::restore()
{
    if (const std::optional<std::string> chosen = readSkinChoice(choiceFilePath())) list_.setText(*chosen);
}

void SkinChoice::apply(const std::string& skinFile) { kit_.SkinH_AttachEx(skinFile, ""); }

void SkinChoice::listChanged()
{
    apply(list_.text());
    writeSkinChoice(choiceFilePath(), list_.text());
}

void SkinChoice::applyTyped() { apply(typed_.text() + std::string(kSkinExtension)); }

}  // namespace rm::shell
