#include "core/platform/freed_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Blocks written through, so their pages are resident, and read back, so the compiler keeps them.
std::vector<char *> touchedBlocks(int count, std::size_t size)
{
    std::vector<char *> blocks;
    for (int i = 0; i < count; ++i) {
        auto *block = static_cast<char *>(std::malloc(size));
        std::memset(block, i + 1, size);
        blocks.push_back(block);
    }
    volatile char sink = 0;
    for (char *block : blocks)
        sink = sink + block[size / 2];
    return blocks;
}

} // namespace

#if defined(__GLIBC__)
TEST(FreedMemory, AFreedWindowSizedPictureLeavesAtOnceAfterAnotherWasFreed)
{
    FreedMemory::keepLargeBlocksApart();
    // One freed first: without the fixed threshold this raised it, and the rest went into the heap.
    std::free(touchedBlocks(1, 4 << 20).front());
    std::vector<char *> pictures = touchedBlocks(32, 4 << 20);
    char *pinned = touchedBlocks(1, 64 << 10).front();
    const double before = residentMiB();
    for (char *picture : pictures)
        std::free(picture);
    EXPECT_GT(before - residentMiB(), 100.0);
    std::free(pinned);
}

TEST(FreedMemory, ABurstThatNeverPausesIsReleasedAllTheSame)
{
    FreedMemory::releaseNow();
    std::vector<char *> small = touchedBlocks(2048, 64 << 10);
    char *pinned = touchedBlocks(1, 64 << 10).front();
    for (char *block : small)
        std::free(block);
    const double held = residentMiB();

    // A page turned every 100 ms: never quiet for the release's pause.
    QElapsedTimer clock;
    clock.start();
    double least = held;
    while (clock.elapsed() < FreedMemory::kLongestHold.count() + 1500) {
        FreedMemory::releaseWhenQuiet();
        const qint64 until = clock.elapsed() + 100;
        while (clock.elapsed() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        least = std::min(least, residentMiB());
    }
    EXPECT_GT(held - least, 100.0) << "held " << held << " MiB, least " << least << " MiB";
    std::free(pinned);
}
#endif
