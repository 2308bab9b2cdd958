// Skins: the skin kit re-skins every window of the program from a ".she"
// file; the operator's choice is the list ComboBox_pifu on the tool settings
// page and is kept in "pifu.csv" in the program's folder, one line holding
// the file name in double quotes. The engineering page's Command1 applies
// the file named by Text_PIFU plus ".she" without keeping the choice.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rm::ui {
class ComboBox;
class TextBox;
class Window;
}  // namespace rm::ui

namespace rm::shell {

// The skin kit, outside the program. Both calls take ANSI texts; the
// password is always empty and the results are ignored.
class SkinKit {
public:
    virtual ~SkinKit() = default;
    // Applies the skin file to all windows of the process.
    virtual int SkinH_AttachEx(const std::string& skinFile, const std::string& password) = 0;
    // Glass effect on (1) or off (0); the 3V edition turns it on at start-up.
    virtual int SkinH_SetAero(int enable) = 0;
};

// The skins offered in ComboBox_pifu, in list order.
inline constexpr std::array<std::string_view, 4> kSkinFiles{"china.she", "vista.she", "qq2009.she", "0020.she"};
inline constexpr std::string_view kSkinChoiceFile = "pifu.csv";
inline constexpr std::string_view kSkinExtension = ".she";

// The first value of a line written as free-format values: a text in double
// quotes is taken up to its closing quote, anything else up to the first
// comma, without surrounding blanks. ("\"vista.she\"\r\n" → "vista.she")
std::string firstFreeFormatValue(std::string_view line);

// A single text value as a free-format write puts it on its line.
// ("vista.she" → "\"vista.she\"\r\n")
std::string freeFormatLine(std::string_view value);

// The first value of the skin choice file; none when the file is missing,
// unreadable, empty, not a regular file or too large, or when the value is
// no usable file name (a control character, too long).
std::optional<std::string> readSkinChoice(const std::string& path);

// Creates or truncates the file and writes the value; false on failure.
bool writeSkinChoice(const std::string& path, std::string_view value);

// The skin controls of the main window: ComboBox_pifu (tab 0), Text_PIFU and
// Command1 (tab 2).
class SkinChoice {
public:
    SkinChoice(ui::Window& frmTest, SkinKit& kit, std::string programDir);

    // Start-up: fills the list with the four skins, in order.
    void fillList();
    // Start-up: puts the stored choice into the list, which applies and
    // keeps it. Without a readable choice file nothing happens.
    void restore();
    // The one routine through which every skin is applied.
    void apply(const std::string& skinFile);

    std::string choiceFilePath() const;

private:
    void listChanged();
    void applyTyped();

    ui::ComboBox& list_;
    ui::TextBox& typed_;
    SkinKit& kit_;
    std::string programDir_;
};

}  // namespace rm::shell
