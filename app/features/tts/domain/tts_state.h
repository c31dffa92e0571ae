#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

enum class TtsStatus { idle, preparing, playing, paused };
// When the controller offers a sound cue: as a chapter opens (before its title is read) and before a paragraph.
enum class TtsCueMoment { chapterOpen, beforeParagraph };

// The speech controller's whole state; every change replaces the record.
struct TtsState {
    TtsStatus status = TtsStatus::idle;
    QString novelKey; // a novel key, or "book:" and a book key
    int chapterIdx = -1;
    int paragraphIdx = 0; // the paragraph spoken or next; the count once the chapter was spoken to its end
    QStringList paragraphs;
    double speed = 1.0;
    double pitch = 1.0;
    QString voiceName; // "" the engine's default, else "name|locale"
    QString language = QStringLiteral("en-US");
    QString chapterTitle;
    QString novelTitle;
    QString coverUrl;
    bool hasPrevChapter = false;
    bool hasNextChapter = false;
    std::optional<QDateTime> sleepTimerEnd;
    std::optional<std::chrono::milliseconds> sleepTimerRemaining;
    int sleepChaptersLeft = 0;
    int pendingAutoAdvanceFrom = -1;
    std::optional<QString> languageNotice;
    std::optional<QString> heavyVoiceNotice;
    bool autoLanguage = true;

    bool hasSleepTimer() const { return sleepTimerEnd.has_value() || sleepChaptersLeft >= 1; }
    double progress() const { return paragraphs.isEmpty() ? 0.0 : double(paragraphIdx) / double(paragraphs.size()); }
    bool playingOrPreparing() const { return status == TtsStatus::playing || status == TtsStatus::preparing; }
    bool operator==(const TtsState &) const = default;
};

// The word being spoken, as the reader and the player screens follow it.
struct TtsWordPosition {
    QString novelKey;
    int chapterIdx = -1;
    int paragraphIdx = -1;
    QStringList words;
    int wordIndex = 0;
    bool operator==(const TtsWordPosition &) const = default;
};
