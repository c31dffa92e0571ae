// Where a logged failure was thrown: the stack recorded at the throw travels with the exception, to whichever
// thread logs it.

#include "core/logging/throw_trace.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

[[gnu::noinline]] void throwFromDeepInside()
{
    throw std::runtime_error("deep");
}

// The absolute address a frame line ends with ("... [0x55d0c3a1f2b4]").
quintptr frameAddress(const QString &line)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\[0x([0-9a-f]+)\\]$")).match(line);
    return match.hasMatch() ? quintptr(match.captured(1).toULongLong(nullptr, 16)) : 0;
}

} // namespace

TEST(ThrownStackTrace, TheThrowsStackFollowsItsExceptionToAnotherThread)
{
    std::exception_ptr caught;
    std::thread([&] {
        try {
            throwFromDeepInside();
        } catch (...) {
            caught = std::current_exception();
        }
    }).join();
    // Rethrown and caught again here, as a worker's failure is.
    std::exception_ptr again;
    try {
        std::rethrow_exception(caught);
    } catch (...) {
        again = std::current_exception();
    }
    const QString trace = thrownStackTrace(again);
    const QStringList lines = trace.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << trace.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("#0 "))) << trace.toStdString();
    // The innermost frame is the throw itself, inside the function that threw.
    const quintptr at = frameAddress(lines.first());
    const quintptr start = reinterpret_cast<quintptr>(&throwFromDeepInside);
    EXPECT_GT(at, start) << trace.toStdString();
    EXPECT_LT(at, start + 512) << trace.toStdString();
}

TEST(ThrownStackTrace, AnExceptionNeverThrownHasNone)
{
    EXPECT_EQ(thrownStackTrace(std::make_exception_ptr(std::runtime_error("made"))), QStringLiteral("(no stack trace)"));
    EXPECT_EQ(thrownStackTrace(nullptr), QStringLiteral("(no stack trace)"));
}
