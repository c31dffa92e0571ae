#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <optional>

inline constexpr int kSfxSampleRate = 22050;

// Seconds as a sample count at 22,050 per second, halves rounded away from zero.
int sfxLength(double seconds);
// The FNV-1a 64-bit hash of the name's UTF-8: the seed of its noise, so a name gives the same samples on
// every build.
std::uint64_t sfxSeed(const QString &name);

// The mono samples of one of the nine built-in effects ("chime", "bell", "sting", "whoosh", "thunder",
// "wind_gust", "magic", "knock", "heartbeat"), or none for any other name.
std::optional<QVector<float>> synthesizeSfx(const QString &name);
// A 16-bit mono PCM WAV file at 22,050 samples per second.
QByteArray encodeWav(const QVector<float> &samples);
// count × 1,000,000 / 22,050 microseconds, rounded.
std::chrono::microseconds sfxDuration(const QVector<float> &samples);
// Scales to the target peak and fades the first and last 176 samples (at most half the count) in and out.
void normalizeSfx(QVector<float> &samples, double targetPeak);
