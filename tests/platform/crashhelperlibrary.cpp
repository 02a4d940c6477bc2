// A small shared library that the crashing helper loads and crashes inside, so that a test
// can put another build of it (crashhelperlibraryupdate.cpp) in its place before the crash
// record is read.
extern "C" __attribute__((visibility("default"), noinline, no_sanitize("address", "undefined"))) void crash_here()
{
    volatile int *target = nullptr;
    *target = 1;
}
