#include "core/platform/freed_memory.h"
#include "core/platform/mapped_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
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

// The flags the kernel lists for the mapping that starts at `start` ("rr": random reading advised).
std::string mappingFlags(const void *start)
{
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(' ') > dash && std::isxdigit(static_cast<unsigned char>(line[0])))
            inside = std::stoull(line.substr(0, dash), nullptr, 16) == reinterpret_cast<std::uintptr_t>(start);
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line + ' ';
    }
    return {};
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

// What the loader read of a library and nobody maps leaves the page cache, to be read again a page at a time; the
// pages the process maps stay. An address in no file is refused.
TEST(MappedFiles, TheUnmappedPagesOfALibraryLeaveTheCacheAndItsMappedOnesStay)
{
    QFile library(QStringLiteral(MAPPED_LIBRARY));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    // The whole file cached, in pages of their own (read at random, nothing read ahead in large pieces, which a
    // fault would map whole).
    ::posix_fadvise(int(library.handle()), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(int(library.handle()), 0, 0, POSIX_FADV_RANDOM);
    ASSERT_FALSE(library.readAll().isEmpty());
    void *handle = ::dlopen(MAPPED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    const auto answer = reinterpret_cast<int (*)()>(::dlsym(handle, "mappedLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer(), 42); // its code runs, so its page is mapped
    const qint64 size = library.size();
    const auto cachedPages = [&library, size]() {
        std::vector<unsigned char> pages(size_t((size + 4095) / 4096), 0);
        void *view = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, int(library.handle()), 0);
        if (view == MAP_FAILED || ::mincore(view, size_t(size), pages.data()) != 0)
            pages.clear();
        if (view != MAP_FAILED)
            ::munmap(view, size_t(size));
        return pages;
    };
    const auto countCached = [](const std::vector<unsigned char> &pages) {
        return std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; });
    };
    const std::vector<unsigned char> before = cachedPages();
    ASSERT_GT(before.size(), 256u);
    ASSERT_EQ(countCached(before), std::ptrdiff_t(before.size()));

    EXPECT_TRUE(forgetUnmappedPagesOf(reinterpret_cast<const void *>(answer)));
    const std::vector<unsigned char> after = cachedPages();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_LT(countCached(after), std::ptrdiff_t(after.size()) / 2); // the untouched megabyte went
    // The function's page stays: its place in the file is the offset of the mapping it lies in plus its distance
    // into that mapping.
    bool found = false;
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        const std::uintptr_t start = range.at(0).toULongLong(nullptr, 16);
        const std::uintptr_t end = range.at(1).toULongLong(nullptr, 16);
        const auto at = reinterpret_cast<std::uintptr_t>(answer);
        if (at >= start && at < end) {
            const std::uintptr_t fileOffset = fields.at(2).toULongLong(nullptr, 16) + (at - start);
            EXPECT_TRUE(after.at(fileOffset / 4096) & 1);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    ::dlclose(handle);

    int onTheStack = 0;
    EXPECT_FALSE(forgetUnmappedPagesOf(&onTheStack));
}
