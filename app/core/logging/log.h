#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

// One line per event on the debug console: "[Tag] message". There are no levels and no log files.
// `tag` is written without brackets: logLine("main", "DB init done") prints "[main] DB init done".
void logLine(const QString &tag, const QString &message);

// The text of a caught exception, for log lines: what() of a std::exception, else "unknown error".
QString describeException(std::exception_ptr error);

// The raw form, for lines whose whole text is given (already starting with "[Tag] ").
void logRaw(const QString &line);

// Captures every line written through logLine/logRaw while it lives (nesting allowed); lines still reach
// stderr unless `silent` is set. Meant for tests.
class LogCapture
{
public:
    explicit LogCapture(bool silent = true);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    struct Impl;
    Impl *d;
};
