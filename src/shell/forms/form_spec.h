// The program's three windows as declarative data: every control with its
// kind, name, container, caption, designer text, tool tip and geometry.
//
//   frmTest      the main window: tab control SSTab1 with four pages
//                (Picture0..Picture3), progress bar, status bar
//   Form1_moren  the offline-defaults dialog
//   PT100        the RTD add-on window (standard edition only)
//
// A window builder turns these tables into live controls; workflow code then
// finds the controls by name (and index, for control arrays).
//
// Geometry is in twips (15 twips = 1 pixel at 96 dpi). A control's position
// is relative to its container: controls in a frame to the frame, frames on a
// page to the page container, page containers to the tab control, and
// everything else to the window's client area. Timers and menus have no
// geometry (all four numbers 0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/edition.h"

namespace rm::shell {

enum class Kind {
    Window,
    TabControl,
    Page,  // the picture box that holds one tab page's controls
    Frame,
    CommandButton,
    OptionButton,
    CheckBox,
    ComboBox,
    TextBox,
    Label,
    Timer,
    StatusBar,
    ProgressBar,
    Grid,
    PopupMenu,
    MenuItem,
};

struct ControlSpec {
    Kind kind = Kind::Label;
    std::string name;
    int index = -1;  // member of a control array: Text_temp_0(3) is name "Text_temp_0", index 3

    // Key of the containing control ("Name" or "Name(i)"); "" = the window.
    std::string parent;

    std::string caption;  // as shown to the operator
    std::string text;     // designer text of a text box
    std::string toolTip;

    int left = 0, top = 0, width = 0, height = 0;  // twips, relative to the parent
    double fontSize = 9;                           // points; 0 = the control has no font

    bool visible = true;  // page containers: whether the page's tab is shown at start
    bool enabled = true;

    int tabIndex = -1;  // page containers: the tab they belong to
    int interval = 0;   // timers: ms (0 never ticks)
    bool multiLine = false;
    bool readOnly = false;
    bool secret = false;  // text box: typing shows marks (a password)
    int value = 0;        // check box / option button: 0 or 1; tab control: selected tab
    int backColor = -1;   // 0xRRGGBB, -1 = the toolkit's default
    int rows = 0, cols = 0;  // grid: cell rows and columns; tab control: cols = tabs per row

    // Fixed entries given by the design: tab captions (tab control), panel
    // texts (status bar). Option lists are filled at start-up by code.
    std::vector<std::string> items;
};

struct FormSpec {
    std::string name;
    std::string caption;
    int clientWidth = 0, clientHeight = 0;  // design client size, twips
    double fontSize = 9;
    bool fixedBorder = false;  // fixed single border: the operator cannot size the window
    std::vector<ControlSpec> controls;  // containers come before their contents
};

// The main window of the given edition.
const FormSpec& frmTestSpec(const board::Edition& edition);

// The offline-defaults dialog; the same in both editions.
const FormSpec& form1MorenSpec();

// The RTD add-on window; the standard edition has it, the 3V edition does not.
const FormSpec& pt100Spec();

// All windows of an edition, main window first.
std::vector<const FormSpec*> formsOf(const board::Edition& edition);

// "Name" or "Name(i)".
std::string controlKey(const ControlSpec& control);
std::string controlKey(std::string_view name, int index);

// The control with this name and index, or nullptr.
const ControlSpec* findControl(const FormSpec& form, std::string_view name, int index = -1);

// Controls that have a position and size on screen (all but timers and menus).
bool hasGeometry(Kind kind);

// Controls that hold other controls.
bool isContainer(Kind kind);

std::string_view kindName(Kind kind);

}  // namespace rm::shell
