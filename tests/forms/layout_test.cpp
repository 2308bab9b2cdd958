// Structural checks over every window of both editions: unique keys, known
// containers, controls inside their containers, no overlapping neighbours,
// captions that fit their controls.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "shell/forms/form_spec.h"

namespace rm::shell {
namespace {

// The label tells the two editions of frmTest apart in the test output. The spec is held by
// pointer, so the object behind it has to outlive the whole test run.
struct Window {
    std::string label;
    const FormSpec* form;
};

std::vector<Window> allWindows() {
    return {
        {"frmTest (standard)", &frmTestSpec(board::kStandardEdition)},
        {"frmTest (3V)", &frmTestSpec(board::kThreeVoltEdition)},
        {"Form1_moren", &form1MorenSpec()},
        {"PT100", &pt100Spec()},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the label in failures instead of
// the raw bytes of the struct.
void PrintTo(const Window& w, std::ostream* os) { *os << w.label; }

class EveryWindow : public ::testing::TestWithParam<Window> {};

// Indexes the controls by key for parent lookups. The pointers lead into form.controls, so the
// form must outlive the map, and of two equal keys the first one stays.
std::map<std::string, const ControlSpec*> byKey(const FormSpec& form) {
    std::map<std::string, const ControlSpec*> m;
    for (const ControlSpec& c : form.controls) m.emplace(controlKey(c), &c);
    return m;
}

TEST_P(EveryWindow, KeysAreUniqueAndParentsAreEarlierContainers) {
    const FormSpec& form = *GetParam().form;
    // Filled while walking the list, so a parent is found only if it was listed before its child.
    // This allows a window to be built in one pass, containers first.
    std::map<std::string, const ControlSpec*> seen;
    for (const ControlSpec& c : form.controls) {
        const std::string key = controlKey(c);
        EXPECT_FALSE(c.name.empty());
        EXPECT_TRUE(seen.emplace(key, &c).second) << "duplicate " << key;
        if (c.parent.empty()) continue;
        auto p = seen.find(c.parent);
        // Has to be an assertion that ends the test, as the checks below dereference the iterator.
        ASSERT_NE(p, seen.end()) << key << ": parent " << c.parent << " missing or listed after it";
        EXPECT_TRUE(isContainer(p->second->kind)) << key << ": parent " << c.parent << " is a "
                                                  << kindName(p->second->kind);
        if (c.kind == Kind::Page) {
            EXPECT_EQ(p->second->kind, Kind::TabControl) << key;
        }
        if (c.kind == Kind::MenuItem) {
            EXPECT_EQ(p->second->kind, Kind::PopupMenu) << key;
        }
        // Together with the check above this works both ways: menu items live only in popup menus,
        // and popup menus hold only menu items.
        if (p->second->kind == Kind::PopupMenu) {
            EXPECT_EQ(c.kind, Kind::MenuItem) << key;
        }
    }
}

TEST_P(EveryWindow, ControlsLieInsideTheirContainers) {
    const FormSpec& form = *GetParam().form;
    const auto keys = byKey(form);
    for (const ControlSpec& c : form.controls) {
        const std::string key = controlKey(c);
        if (!hasGeometry(c.kind)) {
            // The bitwise OR is zero only when all four numbers are zero, so one comparison covers
            // them.
            EXPECT_EQ(c.left | c.top | c.width | c.height, 0) << key << " has no place on screen";
            continue;
        }
        EXPECT_GT(c.width, 0) << key;
        EXPECT_GT(c.height, 0) << key;
        // Positions are relative to the container. A control without a parent is measured against
        // the window's client area, any other against its parent's width and height.
        int w = form.clientWidth, h = form.clientHeight, minLeft = 0, minTop = 0;
        if (!c.parent.empty()) {
            const ControlSpec& p = *keys.at(c.parent);
            w = p.width;
            h = p.height;
            // In a frame 2400 wide, a child at left 60 may be at most 2340 wide; one at left 40
            // fails because it would cover the border.
            if (p.kind == Kind::Frame) {  // inside the border, below the caption
                minLeft = 60;
                minTop = 240;
            } else if (p.kind == Kind::TabControl) {  // below the tab strip
                minTop = 360;
            }
        }
        EXPECT_GE(c.left, minLeft) << key;
        EXPECT_GE(c.top, minTop) << key;
        EXPECT_LE(c.left + c.width, w) << key << " sticks out of " << (c.parent.empty() ? form.name : c.parent);
        EXPECT_LE(c.top + c.height, h) << key << " sticks out of " << (c.parent.empty() ? form.name : c.parent);
    }
}

TEST_P(EveryWindow, NeighboursDoNotOverlap) {
    const FormSpec& form = *GetParam().form;
    // Grouped by parent because positions in different containers have different origins and
    // cannot be compared.
    std::map<std::string, std::vector<const ControlSpec*>> siblings;
    for (const ControlSpec& c : form.controls)
        if (hasGeometry(c.kind)) siblings[c.parent].push_back(&c);
    for (const auto& [parent, list] : siblings) {
        for (size_t i = 0; i < list.size(); ++i) {
            // Starting at i + 1 compares each pair once and no control with itself.
            for (size_t j = i + 1; j < list.size(); ++j) {
                const ControlSpec& a = *list[i];
                const ControlSpec& b = *list[j];
                // Page containers share the tab control's area, one per tab.
                if (a.kind == Kind::Page && b.kind == Kind::Page) {
                    // Pages are expected to cover the same area, so the overlap check is skipped
                    // for them; instead, no two may claim the same tab.
                    EXPECT_NE(a.tabIndex, b.tabIndex) << controlKey(a) << " " << controlKey(b);
                    continue;
                }
                // One free direction is enough, and touching edges count as apart: a control at
                // 100 with width 50 may have its neighbour start at 150.
                const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                                   a.top + a.height <= b.top || b.top + b.height <= a.top;
                EXPECT_TRUE(apart) << controlKey(a) << " overlaps " << controlKey(b) << " in "
                                   << (parent.empty() ? form.name : parent);
            }
        }
    }
}

// Rough width of a text in twips at 9 pt: 180 for a CJK (three-byte UTF-8)
// character, 125 for a capital letter, 100 for others.
int textWidth(const std::string& s, double fontSize) {
    int w = 0;
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // The first byte of a UTF-8 character tells its length, so the loop steps over whole
        // characters. "连接RM38" gives 2 * 180 + 2 * 125 + 2 * 100 = 810 at 9 pt and 945 at 10.5 pt.
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        w += n >= 3 ? 180 : std::isupper(lead) ? 125 : 100;
        i += n;
    }
    return static_cast<int>(w * fontSize / 9.0);
}

TEST_P(EveryWindow, CaptionsAndTextsFit) {
    const FormSpec& form = *GetParam().form;
    for (const ControlSpec& c : form.controls) {
        // Multi-line controls are skipped because a single-line width says nothing about text that
        // may wrap.
        if (!hasGeometry(c.kind) || c.multiLine) continue;
        const std::string key = controlKey(c);
        // A line takes 240 at 9 pt and grows with the font, for example 280 at 10.5 pt.
        const int line = static_cast<int>(240 * c.fontSize / 9.0);
        // Room needed beside the caption; -1 marks kinds whose caption is not measured. A
        // two-character Chinese caption on a button needs 360 + 180 = 540, while on a check box or
        // option button it needs 660.
        int padding = -1;
        switch (c.kind) {
        case Kind::CommandButton: padding = 180; break;
        case Kind::CheckBox:
        case Kind::OptionButton: padding = 300; break;
        case Kind::Frame: padding = 240; break;
        case Kind::Label: padding = 0; break;
        default: break;
        }
        if (padding >= 0) {
            EXPECT_LE(textWidth(c.caption, c.fontSize) + padding, c.width) << key << " \"" << c.caption << "\"";
            // A frame's caption sits on its top edge, so its height is not tied to the text line.
            if (c.kind != Kind::Frame) {
                EXPECT_GE(c.height, line) << key;
            }
        }
        if (c.kind == Kind::TextBox) {
            EXPECT_LE(textWidth(c.text, c.fontSize) + 90, c.width) << key << " \"" << c.text << "\"";
            EXPECT_GE(c.height, line + 45) << key;
        }
        // This minimum applies at every font size, so a button with a small font may still not be
        // flatter than 360.
        if (c.kind == Kind::CommandButton) {
            EXPECT_GE(c.height, 360) << key;
        }
    }
}

// Test names may hold only letters and digits here, so everything else is dropped from the label:
// "frmTest (3V)" becomes "frmTest3V". The shortened names must stay distinct, or GoogleTest
// refuses the suite.
INSTANTIATE_TEST_SUITE_P(Forms, EveryWindow, ::testing::ValuesIn(allWindows()),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             std::string n;
                             for (char ch : info.param.label)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                             return n;
                         });

TEST(Forms, EachEditionHasItsWindows) {
    std::vector<std::string> standard, threeVolt;
    // The comparison includes the order, so formsOf has to list the main window first in both
    // editions. The three-volt edition has no PT100 window.
    for (const FormSpec* f : formsOf(board::kStandardEdition)) standard.push_back(f->name);
    for (const FormSpec* f : formsOf(board::kThreeVoltEdition)) threeVolt.push_back(f->name);
    EXPECT_EQ(standard, (std::vector<std::string>{"frmTest", "Form1_moren", "PT100"}));
    EXPECT_EQ(threeVolt, (std::vector<std::string>{"frmTest", "Form1_moren"}));
}

TEST(Forms, FindControlTellsArrayMembersApart) {
    const FormSpec& f = frmTestSpec(board::kStandardEdition);
    // Array members share one name and differ by index, which the key shows in brackets. A lookup
    // without an index must not fall back to some member, and index 4 lies outside this array;
    // both give null.
    const ControlSpec* cell = findControl(f, "Text_temp_0", 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(controlKey(*cell), "Text_temp_0(3)");
    EXPECT_EQ(findControl(f, "Text_temp_0"), nullptr);  // no member without an index
    EXPECT_EQ(findControl(f, "Text_temp_0", 4), nullptr);
    EXPECT_EQ(findControl(f, "no_such_control"), nullptr);
}

}  // namespace
}  // namespace rm::shell
