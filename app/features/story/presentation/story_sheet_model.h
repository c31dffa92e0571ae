#pragma once

#include "features/story/domain/story_ai.h"
#include "features/story/presentation/story_recap_speaker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The timeline rows of the recap pane, newest first: where the reader is, each summarised chapter, and each
// run of chapters without a digest as one gap. Maps with "dot" ("here", "solid", "dashed"), "label", "text",
// "chapterIdx" (-1 for the first row and gaps), "waiting" (a gap the hosted batch is reading), "expanded" and
// "last".
QVariantList storyTimelineNodes(const StoryTimeline &timeline, const QSet<int> &expanded);
// The summaries of the recent chapters joined by line breaks, when every recent chapter has one; else empty.
QString storyRecentRecapText(const StoryTimeline &timeline);
// "Ondrel is reading… done/total", without its counter before anything is known.
QString storyProgressText(int done, int total);

// The story sheet of one novel: it loads the horizon, the downloaded chapters within it and the timeline,
// collects a hosted batch that is waiting, fills one or two missing recent digests by itself, runs catch-ups
// (one at a time, stoppable between chapters) and speaks the recent recap. Everything after a wait checks
// that the sheet is still there.
class StorySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyKey READ familyKey NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString upToText READ upToText NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool stopRequested READ stopRequested NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // -1 while indeterminate, else done ÷ total.
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool canListen READ canListen NOTIFY changed)
    Q_PROPERTY(QString recapText READ recapText NOTIFY changed)
    Q_PROPERTY(QString recapTitle READ recapTitle NOTIFY changed)
    Q_PROPERTY(QString listenLength READ listenLength NOTIFY changed)
    Q_PROPERTY(QString recentOffer READ recentOffer NOTIFY changed)
    Q_PROPERTY(bool olderShown READ olderShown NOTIFY changed)
    Q_PROPERTY(QString olderWaiting READ olderWaiting NOTIFY changed)
    Q_PROPERTY(QString olderRange READ olderRange NOTIFY changed)
    Q_PROPERTY(QString olderPart READ olderPart NOTIFY changed)
    Q_PROPERTY(QString olderCount READ olderCount NOTIFY changed)
    Q_PROPERTY(bool hostedNote READ hostedNote NOTIFY changed)
    Q_PROPERTY(bool skim READ skim NOTIFY changed)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY changed)
public:
    explicit StorySheetModel(QObject *parent = nullptr);
    ~StorySheetModel() override;

    QString familyKey() const { return m_familyKey; }
    bool loaded() const { return m_timeline.has_value(); }
    bool empty() const { return m_timeline && m_timeline->isEmpty(); }
    QString upToText() const;
    bool running() const { return m_running; }
    bool stopRequested() const { return m_stopRequested; }
    QString progressText() const;
    double progressValue() const;
    QString errorText() const { return m_error; }
    bool listening() const { return m_speaker.listening(); }
    bool canListen() const;
    QString recapText() const;
    QString recapTitle() const;
    QString listenLength() const;
    QString recentOffer() const;
    bool olderShown() const;
    QString olderWaiting() const;
    QString olderRange() const;
    QString olderPart() const;
    QString olderCount() const;
    bool hostedNote() const;
    bool skim() const { return m_skim; }
    QVariantList nodes() const;

    // Starts the first load of the novel's timeline.
    Q_INVOKABLE void open(const QString &familyKey);
    // A short one-line quote that names a known character or place opens its entry: quoteNamesEntry follows
    // once the codex has been read (a failed read is ignored).
    Q_INVOKABLE void matchQuote(const QString &quote);
    Q_INVOKABLE void catchUpRecent() { startRun(false, true); }
    Q_INVOKABLE void catchUpOlder() { startRun(true, true); }
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleSkim();
    Q_INVOKABLE void toggleNode(int chapterIdx);
    Q_INVOKABLE void toggleListen();
    // The sheet is closing: a run ends after its chapters in flight; a recap being spoken stops.
    Q_INVOKABLE void close();

signals:
    void changed();
    // A catch-up was asked for while no AI provider can run: the AI settings should open over the sheet.
    void aiSettingsRequested();
    // A run stored digests: views built from them (people and places) rebuild.
    void digestsChanged();
    // The quote handed to the sheet names a codex entry: the people pane should open it.
    void quoteNamesEntry(const QString &name);

private:
    QCoro::Task<> load(bool firstLoad);
    QCoro::Task<> run(bool older, bool ask);
    QCoro::Task<> refreshTimeline();
    QCoro::Task<> findQuoteEntry(QString name);
    void startRun(bool older, bool ask);

    QString m_familyKey;
    std::optional<StoryTimeline> m_timeline;
    std::shared_ptr<StoryAi> m_engine;
    QSet<int> m_available;
    bool m_running = false;
    bool m_stopRequested = false;
    std::optional<QPair<int, int>> m_progress;
    QString m_error;
    StoryRecapSpeaker m_speaker;
    QSet<int> m_expanded;
    bool m_skim = false;
    bool m_refreshing = false;
    bool m_closed = false;
};
