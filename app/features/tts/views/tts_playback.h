#pragma once

#include "features/tts/domain/tts_state.h"
#include "features/tts/presentation/providers/tts_notifier.h"

#include <QColor>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;


// The listening screens' one view of the speech controller: its state as properties (every change of the
// controller's state is one `changed`) and its commands. The screens keep no speech state of their own.
class TtsPlayback : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString status READ status NOTIFY changed) // "idle", "preparing", "playing", "paused"
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString novelKey READ novelKey NOTIFY changed)
    Q_PROPERTY(QString novelTitle READ novelTitle NOTIFY changed)
    Q_PROPERTY(int chapterIdx READ chapterIdx NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(int paragraphIdx READ paragraphIdx NOTIFY changed)
    Q_PROPERTY(int paragraphCount READ paragraphCount NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(double pitch READ pitch NOTIFY changed)
    Q_PROPERTY(QString voiceName READ voiceName NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool autoLanguage READ autoLanguage NOTIFY changed)
    Q_PROPERTY(bool hasPrevChapter READ hasPrevChapter NOTIFY changed)
    Q_PROPERTY(bool hasNextChapter READ hasNextChapter NOTIFY changed)
    // A sleep timer of either kind is set (a time, or a chapter count of at least 1).
    Q_PROPERTY(bool hasSleepTimer READ hasSleepTimer NOTIFY changed)
    Q_PROPERTY(bool sleepTimeSet READ sleepTimeSet NOTIFY changed)
    // Milliseconds left of a timed sleep, −1 without one.
    Q_PROPERTY(double sleepRemainingMs READ sleepRemainingMs NOTIFY changed)
    Q_PROPERTY(int sleepChaptersLeft READ sleepChaptersLeft NOTIFY changed)
    // How many times speaking failed for want of any voice (each rise is a new prompt).
    Q_PROPERTY(int noVoicePrompts READ noVoicePrompts NOTIFY noVoicePromptRequested)
    // Speech paused because its engine failed on a paragraph twice (once more after a rebuild): the engine's
    // name (empty when it has none) and why: in the catalogue's words where the failure is of a kind a user
    // can act on (no sound device, the speech service gone or silent), else the engine's own text, shown as
    // plain text.
    Q_PROPERTY(bool failed READ failed NOTIFY failureChanged)
    Q_PROPERTY(QString failureEngine READ failureEngine NOTIFY failureChanged)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY failureChanged)
public:
    explicit TtsPlayback(TtsNotifier *notifier);
    ~TtsPlayback() override;
    static TtsPlayback &instance();
    static std::unique_ptr<TtsPlayback> create(AppScope &);
    static TtsPlayback *create(QQmlEngine *, QJSEngine *);

    TtsNotifier *notifier() const { return m_notifier; }
    const TtsState &state() const { return m_state; }

    QString status() const;
    bool playing() const { return m_state.status == TtsStatus::playing; }
    QString novelKey() const { return m_state.novelKey; }
    QString novelTitle() const { return m_state.novelTitle; }
    int chapterIdx() const { return m_state.chapterIdx; }
    QString chapterTitle() const { return m_state.chapterTitle; }
    QString coverUrl() const { return m_state.coverUrl; }
    int paragraphIdx() const { return m_state.paragraphIdx; }
    int paragraphCount() const { return int(m_state.paragraphs.size()); }
    double progress() const { return m_state.progress(); }
    double speed() const { return m_state.speed; }
    double pitch() const { return m_state.pitch; }
    QString voiceName() const { return m_state.voiceName; }
    QString language() const { return m_state.language; }
    bool autoLanguage() const { return m_state.autoLanguage; }
    bool hasPrevChapter() const { return m_state.hasPrevChapter; }
    bool hasNextChapter() const { return m_state.hasNextChapter; }
    bool hasSleepTimer() const { return m_state.hasSleepTimer(); }
    bool sleepTimeSet() const { return m_state.sleepTimerEnd.has_value(); }
    double sleepRemainingMs() const;
    int sleepChaptersLeft() const { return m_state.sleepChaptersLeft; }
    int noVoicePrompts() const { return m_noVoicePrompts; }
    bool failed() const { return m_notifier && m_notifier->speechFailure(); }
    QString failureEngine() const { return failed() ? m_notifier->speechFailure()->engine : QString(); }
    QString failureDetail() const;
    // Speaking failed for want of any voice: the no-voice prompt shows again.
    void raiseNoVoicePrompt();
    // The word being spoken: the controller's, or the one shown for a test.
    std::optional<TtsWordPosition> wordPosition() const;
    // Tests and measurements show a state and a word of their own (without a controller to follow).
    void showStateForTests(const TtsState &state)
    {
        m_state = state;
        emit changed();
    }
    void showWordForTests(std::optional<TtsWordPosition> word)
    {
        m_shownWord = std::move(word);
        emit wordChanged();
    }

    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    // Pause while playing, otherwise resume (which continues only a paused chapter or a pending move).
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void skipParagraphs(int delta);
    Q_INVOKABLE void jumpToParagraph(int index);
    Q_INVOKABLE void nextChapter();
    Q_INVOKABLE void prevChapter();
    Q_INVOKABLE void setSpeed(double speed);
    Q_INVOKABLE void setPitch(double pitch);
    Q_INVOKABLE void setAutoLanguage(bool on);
    Q_INVOKABLE void setLanguage(const QString &tag);
    // n whole minutes (rounded); 0 or less turns every sleep timer off.
    Q_INVOKABLE void setSleepMinutes(double minutes);
    Q_INVOKABLE void setSleepAfterChapters(int count);
    Q_INVOKABLE void cancelSleep();
    Q_INVOKABLE void setWordFollower(bool on);
    Q_INVOKABLE void reloadEngine();

    // Labels and placements the screens share.
    Q_INVOKABLE QString speedLabel(double rate) const;
    Q_INVOKABLE QString clockLabel(double ms) const;
    Q_INVOKABLE QString countdownLabel(double ms) const;
    Q_INVOKABLE QString remainingLabel(double ms) const;
    Q_INVOKABLE QString sleepChaptersChoice(int n) const;
    Q_INVOKABLE QString sleepChaptersStatus(int n) const;
    // Whole minutes left from a paragraph at the current rate (0 without paragraphs).
    Q_INVOKABLE int minutesLeft(int index);
    // {wide, coverHeight, sideWidth}
    Q_INVOKABLE QVariantMap playerLayout(double width, double height) const;
    Q_INVOKABLE double sideCoverHeight(double sideHeight) const;
    Q_INVOKABLE bool closesOnFling(double velocityDown) const;
    Q_INVOKABLE double playerTextScale(double environmentScale) const;
    Q_INVOKABLE QRectF abovePopupRect(double screenWidth, double screenHeight, QRectF anchor, double cardWidth,
                                      double cardHeight) const;
    Q_INVOKABLE double abovePopupMaxWidth(double screenWidth) const;
    Q_INVOKABLE bool playSymbolOnBackground(const QColor &accent, const QColor &background, const QColor &text) const;
    Q_INVOKABLE double chapterSheetOffset(int currentPosition) const;
    // A cover the player may show: a bundled "asset://" cover, a "file://" address only inside the application's
    // data folder, http(s) addresses as given; anything else (or an empty address) is none, and the placeholder
    // shows.
    Q_INVOKABLE QString coverSource(const QString &address) const;
    // The chosen system voice ("name|locale", or "") as one readable line: flag, name and language.
    Q_INVOKABLE QString systemVoiceLine(const QString &voiceKey) const;
    // A speech language by its own name (of its primary subtag); "" for none.
    Q_INVOKABLE QString languageNameOf(const QString &tag) const;
    // The languages the Supertonic voices speak ({code, name}, in their fixed order) and the one in force (the
    // tag's primary subtag when it is one of them, else "en").
    Q_INVOKABLE QVariantList supertonicLanguages() const;
    Q_INVOKABLE QString supertonicLanguageOf(const QString &tag) const;
    // The sheet colours of the reader's current look (bg, surface, text, textSecondary, textTertiary, divider,
    // border, accent, danger, handle): the dialogs raised over an open reader take them.
    Q_INVOKABLE QVariantMap readerSheetColors() const;
    // The 24 tips of the loading dialog, in order, in the language in force.
    Q_INVOKABLE QStringList loadingTips() const;
    static QString coverSourceIn(const QString &address, const QString &dataRoot);
    // coverSourceIn against the application's data folder.
    static QString coverSourceHere(const QString &address);

signals:
    void changed();
    void wordChanged();
    // Speaking failed for want of any voice.
    void noVoicePromptRequested();
    void failureChanged();
    // Speech was stopped for good (not the moment between two chapters).
    void stopped();

private:
    QPointer<TtsNotifier> m_notifier;
    TtsState m_state;
    int m_noVoicePrompts = 0;
    std::optional<TtsWordPosition> m_shownWord;
    QStringList m_weightsParagraphs;
    QList<double> m_wordsLeft;
};
