#pragma once

#include "features/discover/data/source_browse.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class DiscoverRepository;

// The grid's cells: one per novel, then one progress cell while more pages may come. A page that arrives is
// inserted after the rows already shown, so the grid keeps its place; only a new source resets it.
class BrowseCells : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NovelKeyRole = Qt::UserRole + 1, TitleRole, CoverUrlRole, CdnCoverUrlRole, IsProgressRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // `fresh`: another source's pages (or none yet), shown from the top.
    void show(const QList<NovelPreview> &novels, bool hasMore, bool fresh);

private:
    QList<NovelPreview> m_novels;
    bool m_progress = false;
};

// The browse screen of one source: its paged catalogue, a search of that source alone, the title and the
// grid's geometry.
class BrowseModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Grid: the novels ({novelKey, title, coverUrl, cdnCoverUrl}), whether a page is loading, more pages, the last failure.
    Q_PROPERTY(QVariantList novels READ novels NOTIFY browseChanged)
    Q_PROPERTY(int novelCount READ novelCount NOTIFY browseChanged)
    Q_PROPERTY(QAbstractItemModel *cells READ cells CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY browseChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY browseChanged)
    Q_PROPERTY(QString error READ error NOTIFY browseChanged)
    // Search: on while the field holds any text; "data", "loading" or "error"; the ranked hits.
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY searchChanged)
    Q_PROPERTY(QString searchPhase READ searchPhase NOTIFY searchChanged)
    Q_PROPERTY(QVariantList hits READ hits NOTIFY searchChanged)
    Q_PROPERTY(QString searchError READ searchError NOTIFY searchChanged)
public:
    struct Deps {
        DiscoverRepository *repository = nullptr;
        // The loaded source list's hosts, or none while it has no value.
        std::function<std::optional<QStringList>()> sourceHosts;
    };
    explicit BrowseModel(QObject *parent = nullptr);
    BrowseModel(Deps deps, QObject *parent = nullptr);
    // What a model made by QML uses when set (tests); otherwise the app's Discover sources.
    static std::function<Deps()> &defaultDeps();

    QString sourceId() const { return m_sourceId; }
    void setSourceId(const QString &id);
    QString title() const;
    QVariantList novels() const;
    int novelCount() const { return m_browse ? int(m_browse->state().novels.size()) : 0; }
    QAbstractItemModel *cells() { return &m_cells; }
    bool loading() const { return m_browse && m_browse->state().loading; }
    bool hasMore() const { return !m_browse || m_browse->state().hasMore; }
    // A failed request reads as what to do about it (its request line went to the log); other failures as they are.
    QString error() const;
    bool searchMode() const { return m_searchMode; }
    QString searchPhase() const;
    QVariantList hits() const;
    QString searchError() const;

    // Every change of the field's text; it never starts a search.
    Q_INVOKABLE void textEdited(const QString &text);
    // The trimmed text searched; false (nothing done) for blanks.
    Q_INVOKABLE bool submit(const QString &text);
    // The close button: the search cleared, search mode off.
    Q_INVOKABLE void closeSearch();
    // The grid's scroll: the next page once within 200 px of the end.
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    // "/discover/browser?sourceId=" and the id as one query component.
    Q_INVOKABLE QString browserLocation() const;
    // A search hit's page in the in-app browser (NovelSearchModel::browserLocation); "" for an empty address.
    Q_INVOKABLE QString hitLocation(const QString &url) const;

signals:
    void sourceChanged();
    void titleChanged();
    void browseChanged();
    void searchChanged();

private:
    SourceSearchNotifier &searchEntry();
    void dropSearch();
    void showCells(bool fresh);
    Deps m_deps;
    BrowseCells m_cells;
    QString m_sourceId;
    std::shared_ptr<BrowseNotifier> m_browse;
    std::shared_ptr<SourceSearchNotifier> m_search;
    bool m_searchMode = false;
};
