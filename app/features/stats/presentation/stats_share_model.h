#pragma once

#include "features/stats/domain/timeframe_stats.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

class AppLocalizations;
class StatsFormat;

// The cover a card shows of a title: none for an imported book (its local cover is the path), a web novel's
// CDN address before its own.
QString coverUrlOf(const BookReadItem &item);
// The titles with a cover, most chapters read first, at most five.
QList<BookReadItem> mostReadShelf(const TimeframeStats &stats);
// The picture source of a cover: the local file when there is one, else the address (may be empty).
QString statsCoverSource(const BookReadItem &item);
// The card page a title opens on: 1 + its place among the books, or 0 (the recap) when it is not there.
int statsSharePageFor(const QList<BookReadItem> &books, const QString &key);

// What the two share cards show, as texts for the views.
QVariantMap statsShareCardData(const TimeframeStats &stats, const QString &rangeLabel, const std::optional<QString> &handle,
                               const StatsFormat &format);
QVariantMap novelShareCardData(const TimeframeStats &bookStats, const BookReadItem &item, const QString &rangeLabel,
                               const AppLocalizations &l10n);

// The share screen of a timeframe: page 0 is the recap of the whole library, page i the card of the i-th title
// read in it (most time first). A title's own figures load when its page is first asked for.
class StatsShareModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY statsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statsChanged)
    Q_PROPERTY(QVariantMap recap READ recap NOTIFY statsChanged)
    // One {key, title} per title, in page order after the recap.
    Q_PROPERTY(QVariantList books READ books NOTIFY statsChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY statsChanged)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    // The pictures the current page shows, loaded before a capture.
    Q_PROPERTY(QStringList coverSources READ coverSources NOTIFY currentPageChanged)
public:
    explicit StatsShareModel(QObject *parent = nullptr);
    ~StatsShareModel() override;

    // Starts loading the timeframe; `novelKey` is the title to open on ("" for the recap).
    Q_INVOKABLE void open(qint64 fromDay, qint64 toDay, const QString &rangeLabel, const QString &handle,
                          const QString &novelKey);

    QString rangeLabel() const { return m_label; }
    bool loading() const { return !m_stats && !m_failure; }
    QString error() const;
    QVariantMap recap() const;
    QVariantList books() const;
    int pageCount() const { return m_stats ? int(m_stats->books.size()) + 1 : 0; }
    int currentPage() const { return m_page; }
    void setCurrentPage(int page);
    QStringList coverSources() const;

    // A title's card: {"state": "loading" | "failed" | "ready", …}; asking starts its load.
    Q_INVOKABLE QVariantMap novelCard(int page);

    // Tests: the figures of a timeframe instead of the history's.
    std::function<QCoro::Task<TimeframeStats>(StatsTimeframe)> statsOf;

signals:
    void statsChanged();
    void currentPageChanged();
    void novelCardChanged(int page);
    // The view moves its pages to this one (the title it was opened on).
    void jumpRequested(int page);

private:
    QCoro::Task<> load(quint64 generation, StatsTimeframe frame);
    QCoro::Task<> loadNovel(quint64 generation, int page, StatsTimeframe frame);
    QCoro::Task<TimeframeStats> figures(StatsTimeframe frame);

    qint64 m_from = 0;
    qint64 m_to = 0;
    QString m_label;
    std::optional<QString> m_handle;
    std::optional<QString> m_pendingKey;
    std::optional<TimeframeStats> m_stats;
    // The figures are kept and the cards worded when read, so a language chosen while the screen stays in the
    // stack rewords them.
    std::optional<QString> m_failure;
    int m_page = 0;
    struct NovelFigures
    {
        bool failed = false;
        std::optional<TimeframeStats> stats; // none while loading or failed
        BookReadItem item;
    };
    std::map<int, NovelFigures> m_novels;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
