#pragma once

// The measures the device benchmarks report: the median of their rounds and the heap in
// use, so that every program counts them alike.

#include <QCoreApplication>
#include <QEventLoop>

#include <malloc.h>

#include <algorithm>
#include <vector>

// The middle value; of an even number of rounds the upper of the two in the middle.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until done() holds: the endpoint parses a devices reply on a thread of
// its own and delivers it through the event loop.
template <typename Done>
void waitFor(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The bytes malloc has handed out and not yet taken back, in MB.
inline double heapMb()
{
    return mallinfo2().uordblks / (1024.0 * 1024.0);
}
