#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class AppDatabase;

// The shelf's view options that live in memory (and, for sort, grouping and the default category, in the
// settings row). Options that restore a saved value start with their initial value, read the saved one without
// blocking and ignore it when the user changed the option meanwhile.
class LibraryViewOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sort READ sort NOTIFY sortChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategoryText NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool groupSeries READ groupSeries NOTIFY groupSeriesChanged)
    Q_PROPERTY(bool downloadedOnly READ downloadedOnly WRITE setDownloadedOnly NOTIFY downloadedOnlyChanged)
    Q_PROPERTY(bool showSourceChip READ showSourceChip WRITE setShowSourceChip NOTIFY showSourceChipChanged)
    Q_PROPERTY(bool hiddenRevealed READ hiddenRevealed WRITE setHiddenRevealed NOTIFY hiddenRevealedChanged)
public:
    explicit LibraryViewOptions(AppDatabase &db, QObject *parent = nullptr);
    ~LibraryViewOptions() override;
    // The application's options: every page of the library (the shelf, a status shelf, the pane beside a novel)
    // narrows and orders by the same ones, and they outlive the pages. Made over `db` by the first caller, which
    // also starts restoring the saved values.
    static LibraryViewOptions &shared(AppDatabase &db);

    // Starts restoring the saved sort, grouping and default category (not awaited by the caller).
    QCoro::Task<> restore();

    QString sort() const { return m_sort; }
    Q_INVOKABLE void selectSort(const QString &key);
    std::optional<QString> selectedCategory() const { return m_category; }
    QString selectedCategoryText() const { return m_category.value_or(QString()); }
    void selectCategory(const std::optional<QString> &category);
    // The category the library opens on ("" for none), as the reading settings hold it now.
    static QString defaultCategory();
    // Saves the category the library opens on ("" for none) with the reading settings.
    QCoro::Task<> saveDefaultCategory(QString uuid);
    bool groupSeries() const { return m_groupSeries; }
    Q_INVOKABLE void setGroupSeries(bool value);

    QSet<QString> sourceFilter() const { return m_sources; }
    Q_INVOKABLE void focusSource(const QString &source);
    Q_INVOKABLE void toggleSource(const QString &source);
    Q_INVOKABLE void clearSources();
    void replaceSources(const QSet<QString> &sources);
    // Keeps only the filtered sources that are among `sources`; nothing changes (and nothing is announced)
    // when none would go.
    void retainSources(const QSet<QString> &sources);

    QSet<QString> statusFilter() const { return m_statuses; }
    void setStatusFilter(const QSet<QString> &keys);
    QSet<QString> showStatus(const QString &key);
    Q_INVOKABLE void clearStatusFilter();

    bool downloadedOnly() const { return m_downloadedOnly; }
    void setDownloadedOnly(bool value);
    bool showSourceChip() const { return m_showSourceChip; }
    void setShowSourceChip(bool value);
    bool hiddenRevealed() const { return m_hiddenRevealed; }
    void setHiddenRevealed(bool value);

signals:
    void sortChanged();
    void selectedCategoryChanged();
    void groupSeriesChanged();
    void sourceFilterChanged();
    void statusFilterChanged();
    void downloadedOnlyChanged();
    void showSourceChipChanged();
    void hiddenRevealedChanged();

private:
    // Saved through the reading settings, which write their whole row: a column written beside them would be
    // put back by their next save.
    QCoro::Task<> save(QString field, QVariant value);

    AppDatabase &m_db;
    QString m_sort = QStringLiteral("lastRead");
    std::optional<QString> m_category;
    bool m_groupSeries = false;
    QSet<QString> m_sources;
    QSet<QString> m_statuses;
    bool m_downloadedOnly = false;
    bool m_showSourceChip = false;
    bool m_hiddenRevealed = false;
    bool m_sortSet = false;
    bool m_categorySet = false;
    bool m_groupSet = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
