#pragma once

#include "core/state/held_notices.h"

#include "features/stats/domain/timeframe_stats.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <memory>
#include <optional>

// The year the recap card offers on a day: the current one in December, the previous one until 15 January,
// none otherwise.
std::optional<int> recapYearFor(const QDate &today);
// 1 January of the year to 31 December, or to today when that is earlier (day keys).
std::pair<qint64, qint64> recapWindow(int year, const QDate &today);

// One sector of the hour dial, as fractions of the dial's radius and angles in radians (clockwise from the
// right-hand horizontal, hour 0 at the top).
struct HourDialSector {
    double inner = 0;
    double outer = 0;
    double start = 0;
    double end = 0;
    bool peak = false;
};
std::array<HourDialSector, 24> hourDialSectors(const std::array<qint64, 24> &hours, std::optional<int> peakStart);

// The six pages of a year's recap: the cover, the top book, the genres, the hours, the reading days and the
// closing page, as texts for the views; and the card that offers it around the turn of the year.
class YearRecapModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The year shown; the card's model takes it from the date.
    Q_PROPERTY(int year READ year WRITE setYear NOTIFY yearChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statsChanged)
    // At least a minute of reading: the pages, else the empty-year message.
    Q_PROPERTY(bool hasPages READ hasPages NOTIFY statsChanged)
    Q_PROPERTY(QVariantMap pages READ pages NOTIFY statsChanged)
    // The card: {"title", "body"} when the flag, the date and an hour of reading allow it, else empty.
    Q_PROPERTY(QVariantMap card READ card NOTIFY statsChanged)
    // Whether its card or recap is on screen; while neither is, the figures keep up but the views hear of them
    // once it shows.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit YearRecapModel(QObject *parent = nullptr);
    ~YearRecapModel() override;

    int year() const { return m_year; }
    void setYear(int year);
    // For the card: the year of today's date, when it offers one.
    Q_INVOKABLE void offerForToday();
    bool loading() const { return m_year > 0 && !m_stats && !m_failure; }
    // Worded when read, so a language chosen while the recap shows rewords it.
    QString error() const;
    bool hasPages() const { return m_stats && m_stats->seconds >= 60; }
    QVariantMap pages() const { return m_pages; }
    QVariantMap card() const;
    bool shown() const { return m_notices.shown(); }
    void setShown(bool shown);

    // Tests: the figures and the hours of a window instead of the history's.
    std::function<QCoro::Task<TimeframeStats>(StatsTimeframe)> statsOf;
    std::function<QCoro::Task<std::array<qint64, 24>>(qint64 from, qint64 to)> hoursOf;

    static QVariantMap pagesFor(int year, const TimeframeStats &stats, const std::array<qint64, 24> &hours);

signals:
    void yearChanged();
    void statsChanged();
    void shownChanged();

private:
    void reload();
    QCoro::Task<> load(quint64 generation, qint64 from, qint64 to);

    int m_year = 0;
    std::optional<TimeframeStats> m_stats;
    // The window whose figures m_stats holds or is loading.
    std::optional<std::pair<qint64, qint64>> m_shownWindow;
    std::array<qint64, 24> m_hours{};
    // Why the figures could not be read (the detail as described), none while they load or stand.
    std::optional<QString> m_failure;
    QVariantMap m_pages;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    HeldNotices m_notices{this};
};

// The recap's dial of the hours of the day: a sector per hour from 0.36 to at most 0.92 of the radius by its
// share of the busiest hour, the peak's two hours in the accent colour, the range in the middle.
class StatsHourDial : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList hours MEMBER m_hours NOTIFY changed)
    Q_PROPERTY(int peakStart MEMBER m_peak NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER m_accent NOTIFY changed)
    Q_PROPERTY(QColor sector MEMBER m_sector NOTIFY changed)
    Q_PROPERTY(QColor centreColor MEMBER m_centreColor NOTIFY changed)
    Q_PROPERTY(QString centreText MEMBER m_centreText NOTIFY changed)
    Q_PROPERTY(QString monoFamily MEMBER m_mono NOTIFY changed)
public:
    explicit StatsHourDial(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    QVariantList m_hours;
    int m_peak = -1;
    QColor m_accent, m_sector, m_centreColor;
    QString m_centreText, m_mono;
};
