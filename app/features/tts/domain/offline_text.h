#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

// Preparing an utterance for an offline voice: the text cleaned of what the models cannot read and cut into
// chunks that start speaking quickly, and one chunk's samples turned into a WAV clip.

// Character limits per script (UTF-16 code units of the cleaned text).
struct ChunkCaps {
    int maxChars, splitAbove, shortPiece, firstCap, secondCap, laterCap;

    static const ChunkCaps defaults, cjk, thai;
    static const ChunkCaps &forText(const QString &sanitised);
    bool operator==(const ChunkCaps &) const = default;
};

QString sanitizeForSynth(const QString &text);
// The sentences: cut at each sentence boundary, trimmed, empty ones dropped.
QStringList splitSentencesForSynth(const QString &sanitised);
QStringList hardSplit(const QString &sentence, const ChunkCaps &caps);
qsizetype graphemeBoundaryAt(const QString &text, qsizetype index);
// The chunks of an utterance; empty when nothing readable remains.
QStringList splitForSynth(const QString &text);

std::vector<float> resampleForPitch(std::span<const float> samples, double factor);
// A view of the samples without their silent edges (20 ms kept on each side).
std::span<const float> trimEdgeSilence(std::span<const float> samples, int sampleRate);
int leadInSamples(int sampleRate, double speed);
int tailGuardSamples(int sampleRate, double speed);
int minClipSamples(int sampleRate, double speed);
std::vector<int16_t> layoutClip(std::span<const float> samples, int sampleRate, double marginSpeed, double lengthSpeed);
// A RIFF/WAVE file: 16-bit mono PCM at the rate, 44-byte header.
QByteArray buildWav(const std::vector<int16_t> &samples, int sampleRate);
