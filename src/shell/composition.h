// Where the workflow parts of the program meet the main window: each part
// finds its controls by name, takes the services it needs by reference and
// is kept by the main window for the run.
#pragma once

namespace rm::shell {

class MainWindow;

// Installs every workflow part on the windows of `main` and fills its
// start-up steps. Run once, by the MainWindow constructor.
void composeWorkflows(MainWindow& main);

}  // namespace rm::shell
