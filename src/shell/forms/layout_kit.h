// Helpers that lay out the window tables: standard control sizes, frame rows
// and a left-to-right row placer. Only the table sources include this.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "shell/forms/form_spec.h"

namespace rm::shell::kit {

// Standard heights (twips) for a 9 pt CJK font.
inline constexpr int kLabelH = 240;
inline constexpr int kTextH = 300;
inline constexpr int kComboH = 315;
inline constexpr int kButtonH = 360;
inline constexpr int kCheckH = 300;

inline constexpr int kGap = 60;         // between neighbours in a row
inline constexpr int kRowPitch = 400;   // from one row of a frame to the next
inline constexpr int kFrameTop = 300;   // first row of a frame, below its caption
inline constexpr int kFramePad = 120;   // left and right inner margin of a frame
inline constexpr int kFrameBottom = 100;

// Room a caption needs at the design font (9 pt), in twips, on the safe
// side of the fonts in use: a full-width character (Chinese, and the arrows
// "↓" "→", which CJK fonts draw full width) takes a whole em of 180 twips,
// any other character (digits, Latin letters, signs) 0.55 em; plus a small
// margin so that no glyph is clipped at the edge.
inline constexpr int kFullWidthChar = 180;
inline constexpr int kNarrowChar = 100;
inline constexpr int kCaptionMargin = 60;
// Extra room of a drop-down list beside its entry text: the arrow button.
inline constexpr int kListArrow = 300;

constexpr int captionWidth(std::string_view utf8)
{
    int width = kCaptionMargin;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) width += kNarrowChar;
        else if (c >= 0xC0) width += kFullWidthChar;  // the lead byte of a multi-byte character
    }
    return width;
}

// Width of a drop-down list whose longest entry is `entry`.
constexpr int listWidth(std::string_view entry) { return captionWidth(entry) + kListArrow; }

// Top of row k inside a frame.
constexpr int rowTop(int k) { return kFrameTop + k * kRowPitch; }

// Height of a frame that holds `rows` rows.
constexpr int frameHeight(int rows) { return rowTop(rows) - (kRowPitch - kButtonH) + kFrameBottom; }

// Collects the controls of one window. References returned by add() stay
// valid while more controls are added.
class FormBuilder {
public:
    ControlSpec& add(Kind kind, std::string name, std::string parent, int left, int top, int width,
                     int height) {
        ControlSpec& c = controls_.emplace_back();
        c.kind = kind;
        c.name = std::move(name);
        c.parent = std::move(parent);
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = height;
        return c;
    }

    ControlSpec& frame(std::string name, std::string parent, std::string caption, int left, int top,
                       int width, int height) {
        ControlSpec& c = add(Kind::Frame, std::move(name), std::move(parent), left, top, width, height);
        c.caption = std::move(caption);
        return c;
    }

    ControlSpec& timer(std::string name, int interval) {
        ControlSpec& c = add(Kind::Timer, std::move(name), "", 0, 0, 0, 0);
        c.interval = interval;
        c.enabled = false;
        c.fontSize = 0;
        return c;
    }

    FormSpec finish(std::string name, std::string caption, int width, int height) {
        FormSpec f;
        f.name = std::move(name);
        f.caption = std::move(caption);
        f.clientWidth = width;
        f.clientHeight = height;
        f.controls.assign(controls_.begin(), controls_.end());
        return f;
    }

private:
    std::deque<ControlSpec> controls_;
};

// Places controls left to right in one row of height kButtonH; each control
// is centred vertically in the row.
class Row {
public:
    Row(FormBuilder& b, std::string parent, int left, int top)
        : b_(b), parent_(std::move(parent)), x_(left), top_(top) {}

    ControlSpec& label(std::string name, std::string caption, int width, int index = -1) {
        ControlSpec& c = place(Kind::Label, std::move(name), index, width, kLabelH);
        c.caption = std::move(caption);
        return c;
    }
    ControlSpec& text(std::string name, int width, std::string text = {}, int index = -1) {
        ControlSpec& c = place(Kind::TextBox, std::move(name), index, width, kTextH);
        c.text = std::move(text);
        return c;
    }
    ControlSpec& combo(std::string name, int width) {
        return place(Kind::ComboBox, std::move(name), -1, width, kComboH);
    }
    ControlSpec& button(std::string name, std::string caption, int width, std::string toolTip = {},
                        int index = -1) {
        ControlSpec& c = place(Kind::CommandButton, std::move(name), index, width, kButtonH);
        c.caption = std::move(caption);
        c.toolTip = std::move(toolTip);
        return c;
    }
    ControlSpec& option(std::string name, std::string caption, int width) {
        ControlSpec& c = place(Kind::OptionButton, std::move(name), -1, width, kCheckH);
        c.caption = std::move(caption);
        return c;
    }
    ControlSpec& check(std::string name, std::string caption, int width) {
        ControlSpec& c = place(Kind::CheckBox, std::move(name), -1, width, kCheckH);
        c.caption = std::move(caption);
        return c;
    }

    // Leaves `width` twips free before the next control.
    Row& skip(int width) {
        x_ += width;
        return *this;
    }
    // Continues at column x.
    Row& at(int x) {
        x_ = x;
        return *this;
    }
    int x() const { return x_; }

private:
    ControlSpec& place(Kind kind, std::string name, int index, int width, int height) {
        ControlSpec& c = b_.add(kind, std::move(name), parent_, x_, top_ + (kButtonH - height) / 2, width, height);
        c.index = index;
        x_ += width + kGap;
        return c;
    }

    FormBuilder& b_;
    std::string parent_;
    int x_;
    int top_;
};

}  // namespace rm::shell::kit
