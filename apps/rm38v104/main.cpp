// RM38V104: the calibration program, standard edition.
#include "shell/qt/program.h"

int main(int argc, char** argv)
{
    return rm::shell::runEdition(rm::board::kStandardEdition, argc, argv);
}
