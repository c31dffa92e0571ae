#pragma once

#include "core/state/held_notices.h"
#include "features/stats/domain/stats_charts.h"
#include "features/stats/domain/stats_goals.h"
#include "features/stats/domain/timeframe_stats.h"

#include <QDate>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class StatsFormat;

// The window a timeframe chip stands for: rolling windows ending today, all time, or the picked range.
enum class StatsTimeframeChoice { week, month, year, all, custom };
struct StatsWindow {
    qint64 from = 0;
    qint64 to = 0;
    QDate start;
    QDate end;
    std::optional<int> length;
    QString label;
    // Long windows (all time, or more than 92 days) show the heatmap and the months in place of the bars.
    bool isLong() const { return !length || *length > 92; }
};
StatsWindow resolveStatsWindow(StatsTimeframeChoice choice, const QDate &today,
                               const std::optional<std::pair<QDate, QDate>> &custom, const StatsFormat &format);
// From 960 the body shows two columns.
bool statsTwoColumns(double width);

// The statistics page: the chosen timeframe, range and title, and everything the body shows of them, as texts
// and numbers for the views. Reloads when the history, the goal or the choice changes.
class StatsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int timeframe READ timeframe WRITE setTimeframe NOTIFY choiceChanged)
    Q_PROPERTY(QDate customStart READ customStart NOTIFY choiceChanged)
    Q_PROPERTY(QDate customEnd READ customEnd NOTIFY choiceChanged)
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY choiceChanged)
    Q_PROPERTY(QString windowLabel READ windowLabel NOTIFY choiceChanged)
    // The window's day keys, for the share screen.
    Q_PROPERTY(qint64 fromDay READ fromDay NOTIFY choiceChanged)
    Q_PROPERTY(qint64 toDay READ toDay NOTIFY choiceChanged)
    Q_PROPERTY(QDate today READ today NOTIFY choiceChanged)
    Q_PROPERTY(QVariantList novelOptions READ novelOptions NOTIFY novelOptionsChanged)
    Q_PROPERTY(QString chosenNovelTitle READ chosenNovelTitle NOTIFY novelOptionsChanged)
    // The reader's public handle for the share cards; empty without a profile nickname.
    Q_PROPERTY(QString handle READ handle NOTIFY handleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statsChanged)
    Q_PROPERTY(QVariantMap body READ body NOTIFY statsChanged)
    Q_PROPERTY(QVariantMap goal READ goal NOTIFY goalChanged)
    Q_PROPERTY(QVariantList goalKinds READ goalKinds NOTIFY goalChanged)
    Q_PROPERTY(QVariantList goalTargets READ goalTargets NOTIFY goalChanged)
    Q_PROPERTY(int metric READ metric NOTIFY metricChanged)
    Q_PROPERTY(QVariantMap activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(QVariantMap rhythm READ rhythm NOTIFY rhythmChanged)
    // Whether the page is on screen; while it is not, the figures keep up but the views hear of them once it is.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    static constexpr const char *kMetricKey = "stats_chart_metric";

    explicit StatsScreenModel(QObject *parent = nullptr);
    ~StatsScreenModel() override;

    int timeframe() const { return int(m_choice); }
    void setTimeframe(int value);
    QDate customStart() const { return m_custom ? m_custom->first : QDate(); }
    QDate customEnd() const { return m_custom ? m_custom->second : QDate(); }
    // The picked range; the timeframe becomes the custom one.
    Q_INVOKABLE void setCustomRange(const QDate &start, const QDate &end);
    QString novelKey() const { return m_novelKey.value_or(QString()); }
    // "" shows every title.
    void setNovelKey(const QString &key);
    QString windowLabel() const;
    qint64 fromDay() const { return window().from; }
    qint64 toDay() const { return window().to; }
    QDate today() const;
    QVariantList novelOptions() const { return m_novelOptions; }
    QString chosenNovelTitle() const;
    QString handle() const;

    bool loading() const { return !m_stats && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QVariantMap body() const { return m_body; }

    QVariantMap goal() const;
    QVariantList goalKinds() const;
    QVariantList goalTargets() const;
    Q_INVOKABLE void chooseGoalKind(const QString &kind);
    Q_INVOKABLE void chooseGoalTarget(int target);

    int metric() const { return int(m_metric); }
    Q_INVOKABLE void setMetric(int metric);
    QVariantMap activity() const;
    Q_INVOKABLE void toggleBar(int index);
    Q_INVOKABLE int barAt(double x, double width) const;

    QVariantMap rhythm() const;

    Q_INVOKABLE bool twoColumns(double width) const { return statsTwoColumns(width); }

    bool shown() const { return m_notices.shown(); }
    void setShown(bool shown);

signals:
    void choiceChanged();
    void novelOptionsChanged();
    void handleChanged();
    void statsChanged();
    void goalChanged();
    void metricChanged();
    void activityChanged();
    void rhythmChanged();
    void shownChanged();

private:
    StatsWindow window() const;
    void reload();
    void rebuildBody();
    void rebuildOptions();
    QCoro::Task<> compute(quint64 generation, StatsHistory history, StatsTimeframe frame);
    QCoro::Task<> loadHours(quint64 generation, qint64 from, qint64 to);
    QCoro::Task<> loadOptions(StatsHistory history);

    StatsTimeframeChoice m_choice = StatsTimeframeChoice::week;
    std::optional<std::pair<QDate, QDate>> m_custom;
    std::optional<QString> m_novelKey;
    StatsMetric m_metric = StatsMetric::minutes;
    int m_selectedBar = -1;
    std::shared_ptr<void> m_lease;
    std::optional<TimeframeStats> m_stats;
    // The window whose figures m_stats holds or is computing.
    std::optional<StatsTimeframe> m_shownFrame;
    std::optional<std::array<qint64, 24>> m_hours;
    QString m_error;
    QVariantMap m_body;
    QVariantList m_novelOptions;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    HeldNotices m_notices{this};
};
