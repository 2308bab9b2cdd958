// The run's periodic work (the ADC poll, the meters' polls) is driven by
// timers. A window's event loop runs them by itself while it waits for the
// operator; a front end without one hands its time over here.
//
//   scheduler.runFor(200);   // one ADC poll period: the poll's tick has run
#pragma once

namespace rm::services {

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Returns after `ms`, every tick that fell due meanwhile having run.
    virtual void runFor(int ms) = 0;
};

}  // namespace rm::services
