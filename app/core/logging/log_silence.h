#pragma once

// While one lives (nesting allowed), lines written through logLine/logRaw no longer reach stderr; a LogCapture
// still captures them. Benchmarks measure with it, so that writing the console is no part of what they time.
class LogSilence
{
public:
    LogSilence();
    ~LogSilence();
    LogSilence(const LogSilence &) = delete;
    LogSilence &operator=(const LogSilence &) = delete;
};
