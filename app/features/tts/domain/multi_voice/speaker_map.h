#pragma once

#include "features/tts/domain/multi_voice/speaker_attributor.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// A run of paragraphs asked about in one AI request.
struct SpeakerChunk {
    int firstParagraph = 0;
    int lastParagraph = 0; // inclusive
    QList<int> qids;       // in text order
    bool operator==(const SpeakerChunk &) const = default;
};

struct AiCastMember {
    QString id;
    QString name;
    QStringList aliases;
    QString gender = QStringLiteral("u");
    QString age; // "child", "young", "adult", "elder" or empty
    bool operator==(const AiCastMember &) const = default;
    QString toJson() const;
};

// What the AI said of a chapter: a speaker (and maybe an emotion) per quote, the characters it met first, and
// scene settings and sound cues by paragraph. Every failed read gives the empty map.
struct SpeakerMap {
    QMap<int, LineAttribution> lines;
    QList<AiCastMember> cast;
    QList<SceneCue> scenes;
    QList<SoundCue> cues;

    bool isEmpty() const { return lines.isEmpty() && cast.isEmpty() && scenes.isEmpty() && cues.isEmpty(); }
    QString encode() const;
    static SpeakerMap decode(const QString &text);
    // This map's lines and cast, then the later map's (its line wins for a quote in both; its members only
    // when their ids are new), scenes and cues one after the other.
    SpeakerMap merge(const SpeakerMap &later) const;
    // The members that speak at least one line.
    QList<AiCastMember> speakingCast() const;
};

const QStringList &speakerEmotions();
const QStringList &sceneSettings();
const QStringList &soundEffects();

// Chunks of about 6000 characters; a paragraph longer than that is a chunk of its own, and runs without quotes
// give no chunk.
QList<SpeakerChunk> speakerChunks(const QStringList &paragraphs, const SegmentedChapter &chapter);
QString speakerAttributionPrompt(const QList<CastEntry> &known, const SegmentedChapter &chapter,
                                 const SpeakerChunk &chunk, const QStringList &paragraphs, bool cinematic);
// The JSON object inside the reply, read leniently: speakers by id, differently written id, name or alias;
// only this chunk's quotes and paragraphs.
SpeakerMap parseSpeakerReply(const QString &reply, const SpeakerChunk &chunk, const QList<CastEntry> &known);

// JSON text of a string, quoted and escaped.
QString jsonQuoted(const QString &text);
