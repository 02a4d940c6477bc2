/*
 * Queues each scheduled callback with its delay and runs it only when the test fires that delay,
 * in scheduling order.
 */
#include "manualscheduler.h"

std::function<void(int, ManualScheduler::Callback)> ManualScheduler::scheduler()
{
    // The returned function captures this, so the scheduler must outlive it.
    return [this](int t_delayMs, Callback t_callback) {
        m_delays << t_delayMs;
        m_pending << Entry{t_delayMs, std::move(t_callback)};
    };
}

int ManualScheduler::pending(int t_delayMs) const
{
    int count = 0;
    for (const Entry &entry : m_pending)
        count += entry.delayMs == t_delayMs ? 1 : 0;
    return count;
}

int ManualScheduler::fire(int t_delayMs)
{
    QList<Callback> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->delayMs == t_delayMs) {
            // All due callbacks leave the list before any of them runs, so a callback that
            // schedules again waits for the next fire.
            due << std::move(it->callback);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const Callback &callback : due)
        callback();
    return due.size();
}

bool ManualScheduler::fireFirst(int t_delayMs)
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->delayMs == t_delayMs) {
            const Callback callback = std::move(it->callback);
            // The entry is erased before the call, so a nested fireFirst cannot run it again.
            m_pending.erase(it);
            callback();
            return true;
        }
    }
    return false;
}

void ManualScheduler::clear()
{
    m_pending.clear();
    m_delays.clear();
}
