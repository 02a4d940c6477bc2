#pragma once

#include <QList>

#include <functional>

// Stands in for single-shot timers behind a scheduling seam: records every callback with
// its delay, and the test decides when each runs.
//
//   ManualScheduler timers;
//   dashboard.setScheduler(timers.scheduler());
//   ... the code schedules ...
//   QCOMPARE(timers.pending(300), 1);
//   timers.fire(300);   // runs what was scheduled with 300 ms so far, in order
class ManualScheduler
{
public:
    using Callback = std::function<void()>;

    std::function<void(int, Callback)> scheduler();

    // Callbacks scheduled with the delay and not run yet.
    int pending(int t_delayMs) const;
    // The delays scheduled so far, in order, run or not.
    QList<int> delays() const { return m_delays; }
    // Runs every callback pending with the delay, oldest first; callbacks these schedule
    // wait for the next call. Returns how many ran.
    int fire(int t_delayMs);
    // Runs only the oldest pending callback with the delay; false when there is none.
    bool fireFirst(int t_delayMs);
    void clear();

private:
    struct Entry
    {
        int delayMs;
        Callback callback;
    };
    QList<Entry> m_pending;
    QList<int> m_delays;
};
