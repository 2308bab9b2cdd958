// What a window's controls show as designed, kept so that closing the
// window can put it back: the next opening then starts from the design,
// whatever was typed or computed in it before.
//
//   ui::DesignState design(window);            // once, before first use
//   window.addUnloadHandler([&] { design.restore(); });
//
// Kept per control: colours, enabled and visible; the text of a text box;
// the caption of a label, button or frame; the value of an option button
// or check box; the entries, selection and text of a list; the panel texts
// of a status bar; the range and value of a progress bar; the interval of
// a timer. Geometry, fonts, tool tips and grid cells are the layout's and
// the program's and are left alone. Putting the state back raises no
// handler: a design text is shown, not typed.
#pragma once

#include <functional>
#include <vector>

namespace rm::ui {

class Window;

class DesignState {
public:
    // Takes the state of every control of the window as it is now. The
    // window's controls must outlive the snapshot.
    explicit DesignState(const Window& window);

    // Puts every control back as it was taken.
    void restore() const;

private:
    std::vector<std::function<void()>> restorers_;
};

}  // namespace rm::ui
