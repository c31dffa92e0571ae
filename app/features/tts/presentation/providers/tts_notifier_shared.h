// What the speech controller's source files (tts_notifier.cpp, tts_notifier_*.cpp) share: their log tags and
// how a failure reads in the log. No other file includes it.
#pragma once

#include <QString>

#include <exception>

namespace {
const QString kNotifierTag = QStringLiteral("TtsNotifier");
const QString kTtsTag = QStringLiteral("TTS");

inline QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
} // namespace
