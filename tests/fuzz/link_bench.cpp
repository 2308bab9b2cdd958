/*
 * Folds a fixed list of draws into the ranges asked for, and builds links for either board
 * edition.
 */
#include "link_bench.h"

#include "board/edition.h"

namespace rmfuzz {

int CycledRandom::uniform(int lo, int hi)
{
    const int v = draws_[next_];
    next_ = (next_ + 1) % draws_.size();
    // Draw 7 for 2..5 gives 2 + 7 % 4 = 5; when hi is below lo the result is lo, though a draw is
    // still used up.
    return lo + (hi >= lo ? v % (hi - lo + 1) : 0);
}

std::unique_ptr<rm::link::ToolLink> makeToolLink(rm::services::SerialPort& port, rm::services::Clock& clock, rm::services::Random& random,
                                           rm::services::StatusSink& status, bool threeVolt)
{
    return std::make_unique<rm::link::ToolLink>(port, clock, random, status,
                                          threeVolt ? rm::board::kThreeVoltEdition : rm::board::kStandardEdition);
}

}  // namespace rmfuzz
