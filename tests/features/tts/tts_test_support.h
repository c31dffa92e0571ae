#pragma once

#include "support/fake_clock.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>

// Runs queued work and moves the fake clock in steps until `done` holds or `ms` have passed on it.
inline bool pumpUntil(FakeClock &clock, const std::function<bool()> &done, int ms = 5000, int stepMs = 10)
{
    for (int waited = 0;; waited += stepMs) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (done())
            return true;
        if (waited >= ms)
            return false;
        clock.advance(std::chrono::milliseconds(stepMs));
    }
}

// Runs queued work without moving the clock.
inline void settleEvents()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}
