// A library the mapped-files test loads: a function it calls, and a megabyte of read-only data nothing reads,
// which the loader never maps page by page.
extern "C" {
extern const char kNeverRead[1 << 20];
const char kNeverRead[1 << 20] = {1};

int mappedLibraryAnswer()
{
    return 42 + kNeverRead[0] - 1;
}
}
