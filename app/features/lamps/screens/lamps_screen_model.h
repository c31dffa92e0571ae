#pragma once

#include "features/lamps/data/lamps_repository.h"
#include "features/lamps/globe/lamp_globe.h"
#include "features/lamps/presentation/providers/lamps_providers.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>


// What the vessel's caption says for today's reading: the minutes still to read before the lamp can be lit
// (the remainder taken up to a whole minute, at least 1), and the whole minutes read (at least 1).
qint64 lampsMinutesLeft(qint64 readSeconds, qint64 minReadSeconds);
qint64 lampsMinutesRead(qint64 readSeconds);
// The failure text of a lighting that did not go through: the rate limit, or anything else.
QString lampsLightErrorText(std::exception_ptr failure);

// A country's flag: its two letters as regional-indicator symbols; empty unless the code has two characters.
QString lampFlag(const QString &code);
// Lower case without the Vietnamese diacritics ("Hà Nội" → "ha noi"); other letters and combining accents stay.
QString lampFold(const QString &text);
// Whether a region passes the region search: its folded Vietnamese name holds the folded query, or its English
// name holds the query. An empty query passes all.
bool lampRegionMatches(const QString &viName, const QString &enName, const QString &query);
// The countries of the country search, sorted by their lower-cased names: each passes when its name (in
// `language` or in English) holds the query, or its code equals it. Each entry: code, name.
QList<QPair<QString, QString>> lampCountryEntries(const WorldDots &world, const QString &language, const QString &query);
// The regions of the region search, sorted by their folded names in `language`, each passing
// `lampRegionMatches`.
QList<LampRegion> lampRegionEntries(const RegionMap &map, const QString &language, const QString &query);
// The language code of the current locale, and a number in its grouped decimal form.
QString lampUiLanguage();
QString lampGrouped(qint64 n);
// A country's place among the countries with lamps today (largest count first, 1-based); none with no lamps.
std::optional<int> lampCountryRank(const LampCounts &counts, const QString &code);

// The lamps screen's data and its lighting: today's snapshot (the one lighting returned while set, else the
// shared one), the world dots, today's reading and the minimum, the user's lamp card, the nightstand; and the
// lighting request with its turn of the globe. The ritual's phases and animations live in the view, which
// calls `light` when a hold completes and hears how it went.
class LampsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed)
    Q_PROPERTY(bool snapshotFailed READ snapshotFailed NOTIFY changed)
    Q_PROPERTY(bool worldLoaded READ worldLoaded CONSTANT)
    Q_PROPERTY(qint64 readers READ readers NOTIFY changed)
    Q_PROPERTY(QString readersText READ readersText NOTIFY changed)
    Q_PROPERTY(QString readersSub READ readersSub NOTIFY changed)
    Q_PROPERTY(QVariantMap counts READ counts NOTIFY changed)
    Q_PROPERTY(QString home READ home NOTIFY changed)
    Q_PROPERTY(bool mine READ mine NOTIFY changed)
    Q_PROPERTY(QVariantMap myLamp READ myLamp NOTIFY changed)
    Q_PROPERTY(QVariantList nightstand READ nightstand NOTIFY changed)
    Q_PROPERTY(bool todayLoaded READ todayLoaded NOTIFY changed)
    Q_PROPERTY(qint64 readSeconds READ readSeconds NOTIFY changed)
    Q_PROPERTY(qint64 minReadSeconds READ minReadSeconds NOTIFY changed)
    Q_PROPERTY(bool enough READ enough NOTIFY changed)
    Q_PROPERTY(QString notYetText READ notYetText NOTIFY changed)
    Q_PROPERTY(QString readTodayText READ readTodayText NOTIFY changed)
    Q_PROPERTY(QString flightTarget READ flightTarget NOTIFY changed)
    Q_PROPERTY(bool lighting READ lighting NOTIFY lightingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY changed)
    Q_PROPERTY(bool tonightCard READ tonightCard NOTIFY changed)
    Q_PROPERTY(QString tonightRead READ tonightRead NOTIFY changed)
    // The entry views outside the lamps screen (the library's header button and tonight card, the community's
    // card) follow the calendar day; the lamps screen keeps the day it was opened on.
    Q_PROPERTY(bool followsToday READ followsToday WRITE setFollowsToday NOTIFY changed)
    // The model of the screen that opened this one's view (the lamp settings sheet over the lamps or country
    // screen): a change of today's lit lamp that the service accepted is handed to it, also when this view has
    // closed meanwhile, as if that screen had made it.
    Q_PROPERTY(LampsScreenModel *opener READ opener WRITE setOpener NOTIFY changed)
public:
    explicit LampsScreenModel(QObject *parent = nullptr);
    // For tests: a store and a repository of their own, and today's reading given (none: not loaded).
    LampsScreenModel(LampsStore &store, LampsRepository &repository, QObject *parent = nullptr);
    ~LampsScreenModel() override;

    bool enabled() const;
    bool hasSnapshot() const { return snapshot().has_value(); }
    bool snapshotFailed() const;
    bool worldLoaded() const;
    qint64 readers() const;
    QString readersText() const;
    QString readersSub() const;
    QVariantMap counts() const;
    QString home() const;
    bool mine() const;
    QVariantMap myLamp() const;
    QVariantList nightstand() const;
    bool todayLoaded() const { return m_today.has_value(); }
    qint64 readSeconds() const { return m_today ? m_today->seconds : 0; }
    qint64 minReadSeconds() const;
    bool enough() const { return m_today && m_today->seconds >= minReadSeconds(); }
    QString notYetText() const;
    QString readTodayText() const;
    QString flightTarget() const;
    bool lighting() const { return m_lighting; }
    bool busy() const { return m_busy; }
    // The settings sheet's rows: countryValue, regions (whether the region row shows), regionValue, region,
    // bookValue (empty: nothing read), share, titles.
    QVariantMap settings() const;

    // The country picker's rows for a query: code, flag, name; the country sheet's figures: code, flag, name,
    // line, and whether the country has a region map.
    Q_INVOKABLE QVariantList countryEntries(const QString &query) const;
    Q_INVOKABLE QVariantMap countrySheet(const QString &code) const;
    // The settings sheet's changes: stored at once, and sent for today's lamp when it is lit.
    Q_INVOKABLE void pickCountry(const QString &code);
    // The region picker over the settings' country's map: current (the chosen id, empty for none), suggested
    // (id and name of the network's guess, or null) and rows (id, name) for a query.
    Q_INVOKABLE QVariantMap regionPicker(const QString &query) const;
    // An empty id is "Not set": the choice is cleared and a lit lamp loses its region.
    Q_INVOKABLE void pickRegion(const QString &id);
    Q_INVOKABLE void pickBook(const QString &title);
    Q_INVOKABLE void setShare(bool on);
    // The library's tonight card: shown once enough is read today, the lamp is not lit yet and the card was
    // not swiped away today; its text ("You read 12 min", empty below a minute).
    bool tonightCard() const;
    QString tonightRead() const;
    // Hides the tonight card until the next local day.
    Q_INVOKABLE void dismissTonightCard();
    bool followsToday() const { return m_followsToday; }
    void setFollowsToday(bool follows);
    LampsScreenModel *opener() const { return m_opener; }
    void setOpener(LampsScreenModel *opener);
    // A model that follows the calendar day moves to the new day once the local date has changed: today's
    // snapshot, reading and card dismissal are then the new day's. Runs at local midnight and whenever today's
    // reading changes.
    void followToday();
    qint64 dayKey() const { return m_dayKey; }
    // The share card's texts: date (upper case), line, title, home, homeLit, counts.
    Q_INVOKABLE QVariantMap shareCard() const;
    // Renders the card at 1080 px wide into a fresh private temporary folder and hands the PNG to the file
    // delivery; `shareSaved` tells where the user saved it (empty when cancelled or failed). One save at a time.
    Q_INVOKABLE void saveShareCard(QQuickItem *card);
    // The card drawn at 1080 / its width (1080 by 1920 for the 360 by 640 card); null when it cannot be.
    static QCoro::Task<QImage> shareImage(QPointer<QQuickItem> card);

    std::optional<LampsSnapshot> snapshot() const;
    void setToday(std::optional<LampsToday> today);
    void setMinReadSeconds(std::optional<qint64> seconds);
    void setCountryHint(std::optional<QString> hint) { m_hint = std::move(hint); }

    // Lights today's lamp. Beside the request the globe turns to the preferred country (or the locale's) and
    // `faced` tells when it faces it; without one, after the answer it turns to the country the service chose.
    // Ends in `lit` or in `failed` with the text to show; nothing is told once the model is gone.
    Q_INVOKABLE void light(LampGlobeController *globe, bool still);
    // Sends the title for today's lamp; a failure leaves the lamp without it.
    Q_INVOKABLE void leaveTitle(const QString &title);
    // The share choice yes, then the title.
    Q_INVOKABLE void startSharing(const QString &title);
    Q_INVOKABLE void retry();
    // What the leave step asks after landing: book (or null), share (true/false/null), offerLine, titles.
    Q_INVOKABLE QVariantMap leaveQuestions() const;
    // Stores and sends what the leave sheet returned (a dismissed sheet: `answered` false). A line goes to the
    // circles first and the rest follows its answer; `leaveApplied` tells when the leave step is over. Returns
    // whether a title goes with the lamp at once (then `leaveTitle` runs).
    Q_INVOKABLE bool applyLeave(bool answered, const QString &line, const QVariant &show, const QVariant &book,
                                const QVariant &offeredBook, const QVariant &shareBefore,
                                const QStringList &circleIds);

signals:
    void changed();
    void lightingChanged();
    void faced(const QString &code);
    void lit();
    void failed(const QString &text);
    void busyChanged();
    void shareSaved(const QString &path);
    // The service took a change of today's lit lamp from the settings.
    void lampChanged();
    // What the leave sheet returned is stored (and its line answered by the circles).
    void leaveApplied();

private:
    QCoro::Task<> run(QPointer<LampGlobeController> globe, bool still);
    QCoro::Task<> sendTitle(QString title);
    // Sends a change of today's lit lamp (nothing when it is not lit); a failure says so in the message bar.
    void push(LampsRepository::LightOptions options);
    QCoro::Task<> saving(QPointer<QQuickItem> card);
    bool m_saving = false;
    QCoro::Task<> pushing(LampsRepository::LightOptions options);
    bool finishLeave(bool answered, const QVariant &show, const QVariant &book, const QVariant &offeredBook,
                     const QVariant &shareBefore);
    QCoro::Task<> sendLineThenFinish(QStringList ids, QString line, QVariant show, QVariant book,
                                     QVariant offeredBook, QVariant shareBefore);
    std::optional<QString> preferredCountry() const;
    // The country whose provinces the settings offer: the chosen one, today's lamp's, the one of the
    // service's region guess, the locale's.
    std::optional<QString> effectiveCountry() const;
    std::shared_ptr<const RegionMap> effectiveRegionMap() const;
    void connectStore();
    void readToday();
    // A change made through a view this model opened: the lit lamp the screen shows takes the service's answer.
    void adoptChange(const LampsSnapshot &answer);

    LampsStore &m_store;
    LampsRepository &m_repository;
    qint64 m_dayKey;
    std::optional<LampsSnapshot> m_lit;
    std::optional<LampsToday> m_today;
    std::optional<qint64> m_minRead;
    std::optional<QString> m_hint;
    bool m_lighting = false;
    bool m_busy = false;
    bool m_liveToday = false;
    bool m_followsToday = false;
    QTimer m_midnight;
    QPointer<LampsScreenModel> m_opener;
    std::shared_ptr<void> m_lease;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
