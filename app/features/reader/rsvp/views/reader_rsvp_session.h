#pragma once

#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/rsvp_document.h"
#include "core/platform/clock_timer.h"
#include "core/ads/ads_config.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class PreferenceStore;
class ReaderScreenController;

// Whether the speed-reading intro was seen ("rsvp_intro_seen_v1"); a store that cannot be read counts as seen,
// so a failing store never shows the intro again and again. Marking ignores a failing store.
bool rsvpIntroSeen(PreferenceStore *store);
void markRsvpIntroSeen(PreferenceStore *store);

// One run of speed reading over a reader screen: the document of the shown chapter, the player, the intro, the
// step into the next chapter, and what goes back to the reader (its reading progress by paragraph, the place
// of the last flash on closing). The stage's views bind to it and report their actions here.
class ReaderRsvpSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader's speed-reading action")
    Q_PROPERTY(QObject *controller READ controllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool showIntro READ showIntro NOTIFY stateChanged)
    // The chapter is still being cut 150 ms after opening: the stage shows that it is on its way.
    Q_PROPERTY(bool openingIndicator READ openingIndicator NOTIFY stateChanged)
    // "none", "loading" (the next chapter is being opened) or "unavailable".
    Q_PROPERTY(QString nextState READ nextStateText NOTIFY stateChanged)
    Q_PROPERTY(int chapterNumber READ chapterNumber NOTIFY chapterChanged)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY chapterChanged)
    Q_PROPERTY(bool hasNextChapter READ hasNextChapter NOTIFY chapterChanged)
    // The next chapter's stored title, "" until it is known.
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY chapterChanged)
    // An inline ad slot is owed at the end of the chapter just read.
    Q_PROPERTY(bool adOwed READ adOwed NOTIFY chapterChanged)
    // Colours (bg, text, textSecondary, surface, divider, accent, with the speed-reading accent), eink,
    // showPage, pivotColour, autoNext, lensFontSize, fontFamily, fontSize, lineHeight, margin,
    // paragraphSpacing.
    Q_PROPERTY(QVariantMap look READ look NOTIFY lookChanged)
public:
    enum class NextState { none, loading, unavailable };

    ReaderRsvpSession(ReaderScreenController &screen, Clock &clock, QObject *parent = nullptr);
    ~ReaderRsvpSession() override;

    // Whether speed reading can open over this screen now; when it cannot and the text is the reason, the
    // screen shows why.
    static bool available(const ReaderScreenController &screen);
    // Starts cutting the shown chapter from a chapter offset (else from the paragraph on screen). False when
    // speed reading is not available.
    bool open(std::optional<int> startOffset);

    RsvpController *controller() const { return m_controller; }
    QObject *controllerObject() const { return m_controller; }
    bool showIntro() const { return m_showIntro; }
    bool openingIndicator() const { return m_openingIndicator; }
    NextState nextState() const { return m_next; }
    QString nextStateText() const;
    int chapterNumber() const { return m_chapterIdx + 1; }
    QString chapterTitle() const;
    bool hasNextChapter() const;
    QString nextTitle() const { return m_nextTitle; }
    bool adOwed() const { return m_adOwed; }
    // Whether a read chapter of `characters` text characters ends with an inline ad owed: never while ads are
    // off (for this screen or the user) or the configuration turns ads or the in-reader ones off; else the
    // budget's speed-reading carry decides, and keeps what it counted.
    static bool chapterEndOwesAd(bool adsOff, const AdsConfig &config, ReaderAdBudget &budget, int characters);
    QVariantMap look() const;
    bool isOpen() const { return m_open; }
    bool readOnPending() const { return m_readOnIdx.has_value(); }

    // The stage's actions.
    Q_INVOKABLE void start();
    Q_INVOKABLE void close();
    Q_INVOKABLE void readOn();
    Q_INVOKABLE void storeWpm(int rate);
    // Pauses before the settings sheet opens over the stage.
    Q_INVOKABLE void pauseForSettings();
    // The settings sheet opened over the stage has closed.
    Q_INVOKABLE void settingsClosed() { m_sheetAbove = false; }
    // The page's side insets at a width ({left, right}).
    Q_INVOKABLE QVariantMap insetsAt(double width) const;

    // The intro flag (tests replace them; by default the application's preference store).
    std::function<bool()> introSeen;
    std::function<void()> markIntroSeen;
    // Stores a rate (tests replace it; by default the reader preferences).
    std::function<void(int)> wpmWriter;
    // Playback starts this long after opening without the intro, and after the next chapter arrives.
    static constexpr int kStartDelayMs = 500;
    // An open that takes longer than this shows the opening indicator; a faster one never flashes it.
    static constexpr int kOpeningIndicatorMs = 150;

signals:
    void controllerChanged();
    void stateChanged();
    void chapterChanged();
    void lookChanged();
    // The run ended; the stage goes.
    void closed();

private:
    void onScreenChapterChanged();
    void followShownText();
    void onScreenPrefsChanged();
    void onControllerChanged();
    void arrived(RsvpDocument document, std::optional<int> startOffset);
    // Plays 500 ms later unless closed, playing or finished meanwhile; `afterAdoption` also holds while a
    // full-screen ad shows or a sheet is open over the stage.
    void playLater(bool afterAdoption = false);
    void setNext(NextState next);
    void lookUpNextTitle();
    int chunkFor(const QString &text) const;

    QPointer<ReaderScreenController> m_screen;
    Clock &m_clock;
    RsvpDocumentRequests m_requests;
    RsvpController *m_controller = nullptr;
    bool m_open = false;
    bool m_showIntro = false;
    bool m_openingIndicator = false;
    ClockTimer m_opening;
    NextState m_next = NextState::none;
    int m_chapterIdx = 0;
    QString m_text;
    int m_chunkSetting = 0;
    int m_lastParagraph = -1;
    bool m_wasFinished = false;
    bool m_pausedForAd = false; // this run paused a playing controller for a full-screen ad
    bool m_sheetAbove = false;  // the speed-reading settings sheet is open over the stage
    void onAdShowingChanged();
    std::optional<int> m_readOnIdx;
    QString m_nextTitle;
    bool m_adOwed = false;
    ClockTimer m_playLater;
    ClockTimer m_rechunk;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
