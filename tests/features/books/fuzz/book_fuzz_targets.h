#pragma once

#include <QByteArray>
#include <QList>

// One fuzz target per book reader, each taking raw bytes. A typed reader error is an ordinary outcome;
// anything else (another exception, a crash, a sanitizer report) is a fault. The same functions run under
// libFuzzer (fuzz_main.cpp) and in the seed-corpus replay of the normal test run.
struct BookFuzzTarget
{
    const char *name;  // also the corpus directory's name
    void (*run)(const QByteArray &bytes);
};

const QList<BookFuzzTarget> &bookFuzzTargets();
const BookFuzzTarget *findBookFuzzTarget(const char *name);
