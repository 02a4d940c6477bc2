// Another build of the crash helper library (crashhelperlibrary.cpp): a large function
// comes first, so that the offset at which crash_here faulted in the first build lies
// inside helper_one here.
extern "C" __attribute__((visibility("default"), noinline)) int helper_one(int t_value)
{
    asm volatile(".rept 4096\n\tnop\n\t.endr");
    return t_value + 1;
}

extern "C" __attribute__((visibility("default"), noinline, no_sanitize("address", "undefined"))) void crash_here()
{
    volatile int *target = nullptr;
    *target = 1;
}
