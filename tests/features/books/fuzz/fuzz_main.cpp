// libFuzzer entry of one book reader's target; BOOK_FUZZ_TARGET names it at build time.
#include "book_fuzz_targets.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {
const BookFuzzTarget *target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The PDF reader renders covers and encodes JPEG through Qt's image plugins.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    target = findBookFuzzTarget(BOOK_FUZZ_TARGET);
    if (!target)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    target->run(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
