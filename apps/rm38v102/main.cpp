// RM38V102: the calibration program, 3V edition.
#include "shell/qt/program.h"

int main(int argc, char** argv)
{
    return rm::shell::runEdition(rm::board::kThreeVoltEdition, argc, argv);
}
