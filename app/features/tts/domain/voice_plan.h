#pragma once

#include "features/tts/domain/tts_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Who says which part of a chapter: the casting area plans it, the speech controller speaks it and publishes
// the plan and the current speaker for the player screens.
enum class SegmentKind { narration, quote };

// One run of a paragraph's text and the voice it is spoken in (none: the narrator's voice).
struct VoicedSegment {
    int start = 0;
    int end = 0;
    SegmentKind kind = SegmentKind::narration;
    int qid = -1;
    QString speakerId = QStringLiteral("narrator");
    std::optional<TtsVoiceOverride> voice;
    bool operator==(const VoicedSegment &) const = default;
};

// Where a chapter's setting changes (paragraph index, one of the known settings, maybe a mood word).
struct SceneCue {
    int p = 0;
    QString setting;
    std::optional<QString> mood;
    bool operator==(const SceneCue &) const = default;
    QString toString() const { return QStringLiteral("SceneCue(%1, %2)").arg(p).arg(setting); }
    QString toJson() const;
};

// A sound effect the text describes at a paragraph.
struct SoundCue {
    int p = 0;
    QString sfx;
    bool operator==(const SoundCue &) const = default;
    QString toString() const { return QStringLiteral("SoundCue(%1, %2)").arg(p).arg(sfx); }
    QString toJson() const;
};

struct ChapterVoicePlan {
    QString sourceHash;
    // Per paragraph index, its segments in order.
    QList<QList<VoicedSegment>> paragraphs;
    QHash<QString, QString> names;     // display name by character id
    QHash<QString, QString> portraits; // portrait file by character id (visible cast members only)
    // The settings and the sounds of the chapter, in the order the planner gave them (empty without them).
    QList<SceneCue> scenes;
    QList<SoundCue> cues;
    // The paragraph's segments, or none when it is spoken by the narrator as one utterance: outside the plan,
    // without segments, or one segment without a voice of its own.
    const QList<VoicedSegment> *segmentsFor(int paragraphIdx) const;
    // At least one segment has a voice of its own.
    bool hasVoices() const;
};

// The character whose words are being spoken.
struct TtsSpeaker {
    QString id;
    QString name;
    int qid = -1;
    std::optional<QString> portrait;
    bool inDialogue = false;
    bool isNarrator() const { return id == QLatin1String("narrator"); }
    bool operator==(const TtsSpeaker &) const = default;
};

// Plans a chapter's voices; the casting area installs one. None when multi-voice reading is off, the chapter
// has no quotes or the plan gives no voice.
class VoicePlanSource
{
public:
    virtual ~VoicePlanSource() = default;
    virtual QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> planFor(int chapterIdx,
                                                                        std::function<bool(const QString &)> skipLine,
                                                                        QString language, QString novelKey,
                                                                        QStringList paragraphs, TtsService *engine) = 0;
};

// The plan of the chapter being spoken and its current speaker (both none at first), which only the speech
// controller sets, and the plan source, which only the casting area installs.
class VoicePlanHub : public QObject
{
    Q_OBJECT
public:
    static VoicePlanHub &instance();

    std::shared_ptr<const ChapterVoicePlan> currentPlan() const { return m_plan; }
    void setCurrentPlan(std::shared_ptr<const ChapterVoicePlan> plan);
    std::optional<TtsSpeaker> speaker() const { return m_speaker; }
    void setSpeaker(const std::optional<TtsSpeaker> &speaker);
    VoicePlanSource *source() const { return m_source.get(); }
    void setSource(std::unique_ptr<VoicePlanSource> source) { m_source = std::move(source); }

signals:
    void planChanged();
    void speakerChanged();

private:
    std::shared_ptr<const ChapterVoicePlan> m_plan;
    std::optional<TtsSpeaker> m_speaker;
    std::unique_ptr<VoicePlanSource> m_source;
};
