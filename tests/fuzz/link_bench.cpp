#include "link_bench.h"

#include "services/edition.h"

namespace rmfuzz {

int CycledRandom::uniform(int lo, int hi)
{
    const int v = draws_[next_];
    next_ = (next_ + 1) % draws_.size();
    return lo + (hi >= lo ? v % (hi - lo + 1) : 0);
}

std::unique_ptr<rm::ToolLink> makeToolLink(rm::SerialPort& port, rm::Clock& clock, rm::Random& random,
                                           rm::StatusSink& status, bool threeVolt)
{
    return std::make_unique<rm::ToolLink>(port, clock, random, status,
                                          threeVolt ? rm::kThreeVoltEdition : rm::kStandardEdition);
}

}  // namespace rmfuzz
