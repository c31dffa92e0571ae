#include "core/platform/freed_memory.h"
#include "core/platform/mapped_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mman.h>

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
TEST(FreedMemory, FreedPicturesLeaveAtOnceAfterAnotherWasFreed)
{
    FreedMemory::keepLargeBlocksApart();
    // A window-sized picture, and a paragraph's (freed by the dozen at each page turn).
    for (const std::size_t size : {std::size_t(4) << 20, std::size_t(256) << 10}) {
        SCOPED_TRACE(size);
        // One freed first: without the fixed threshold this raised it, and the rest went into the heap.
        std::free(touchedBlocks(1, size).front());
        std::vector<char *> pictures = touchedBlocks(int((128 << 20) / size), size);
        char *pinned = touchedBlocks(1, 64 << 10).front();
        const double before = residentMiB();
        for (char *picture : pictures)
            std::free(picture);
        EXPECT_GT(before - residentMiB(), 100.0);
        std::free(pinned);
    }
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

namespace {

// The line `field` ("VmFlags:", "Rss:") the kernel lists for the mapping that starts at `start`.
std::string mappingLine(const void *start, const std::string &field)
{
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(' ') > dash && std::isxdigit(static_cast<unsigned char>(line[0])))
            inside = std::stoull(line.substr(0, dash), nullptr, 16) == reinterpret_cast<std::uintptr_t>(start);
        else if (inside && line.rfind(field, 0) == 0)
            return line + ' ';
    }
    return {};
}

// The flags of that mapping ("rr": random reading advised).
std::string mappingFlags(const void *start) { return mappingLine(start, "VmFlags:"); }

// Its resident pages, in kB.
long residentKiB(const void *start)
{
    const std::string line = mappingLine(start, "Rss:");
    return line.empty() ? -1 : std::stol(line.substr(4));
}

} // namespace

TEST(MappedFiles, EveryMappedFileIsReadPageByPageAndOtherMemoryIsLeftAlone)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(QByteArray(1 << 20, 'x')) == 1 << 20 && file.flush());
    void *mapped = ::mmap(nullptr, 1 << 20, PROT_READ, MAP_PRIVATE, int(file.handle()), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    void *anonymous = ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    EXPECT_EQ(mappingFlags(mapped).find(" rr "), std::string::npos);

    EXPECT_GT(readMappedFilesOnDemand(), 1); // the test program's own libraries besides the file
    EXPECT_NE(mappingFlags(mapped).find(" rr "), std::string::npos);
    EXPECT_EQ(mappingFlags(anonymous).find(" rr "), std::string::npos);
    ::munmap(mapped, 1 << 20);
    ::munmap(anonymous, 1 << 20);
}

#if defined(__linux__)
// The quiet release hands back the heap only: the pages of the program's and its libraries' files stay mapped,
// as the kernel reclaims clean file pages by itself when memory is short, and a page taken away would be
// faulted back in on the first input after a pause.
TEST(FreedMemory, TheQuietReleaseLeavesFilePagesMapped)
{
    constexpr int kSize = 1 << 20;
    // A file with a name, read-only and read once, as most of a library's code is.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("library.so")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.write(QByteArray(kSize, 'x')) == kSize && file.flush());
    auto *code = static_cast<const char *>(::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, int(file.handle()), 0));
    ASSERT_NE(code, MAP_FAILED);
    volatile char sink = 0;
    for (int i = 0; i < kSize; i += 4096)
        sink = sink + code[i];
    ASSERT_GE(residentKiB(code), kSize / 1024);

    FreedMemory::releaseWhenQuiet();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < FreedMemory::kQuietBeforeRelease.count() + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(residentKiB(code), kSize / 1024);
    ::munmap(const_cast<char *>(code), kSize);
}
#endif
