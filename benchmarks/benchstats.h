#pragma once

// The measures the device benchmarks report: the median of their rounds and the heap in
// use, so that every program counts them alike.

#include <malloc.h>

#include <algorithm>
#include <vector>

// The middle value; of an even number of rounds the upper of the two in the middle.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The bytes malloc has handed out and not yet taken back, in MB.
inline double heapMb()
{
    return mallinfo2().uordblks / (1024.0 * 1024.0);
}
