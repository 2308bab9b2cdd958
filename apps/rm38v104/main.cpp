#include "common/tool_probe.h"

int main(int argc, char** argv)
{
    return rm::runToolProbe(rm::kStandardEdition, argc, argv);
}
