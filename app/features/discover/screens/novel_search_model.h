#pragma once

#include "features/novel_search/presentation/search_notifier.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The novel search screen's view of the shared search: the ranked hits, the sources strip (which hosts, each
// one's status, the counts of the status line) and the placeholders.
class NovelSearchModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
    Q_PROPERTY(QString fatalError READ fatalError NOTIFY changed)
    Q_PROPERTY(bool showSkeleton READ showSkeleton NOTIFY changed)
    Q_PROPERTY(bool hasErrors READ hasErrors NOTIFY changed)
    Q_PROPERTY(bool stripVisible READ stripVisible NOTIFY changed)
    // "will", "searching" or "searched"
    Q_PROPERTY(QString stripPhase READ stripPhase NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
public:
    explicit NovelSearchModel(QObject *parent = nullptr);
    // Tests give a notifier of their own and the hosts the next search would use.
    NovelSearchModel(std::shared_ptr<SearchNotifier> notifier, std::function<QStringList()> nextHosts, QObject *parent = nullptr);

    QString query() const { return state().query; }
    QVariantList hits() const;
    // A search that got no answer reads as what to do about it; its request line went to the log.
    QString fatalError() const;
    bool showSkeleton() const { return state().showInitialSkeleton(); }
    bool hasErrors() const { return !state().errors.isEmpty(); }
    bool stripVisible() const { return !state().fatalError && !shownHosts().isEmpty(); }
    QString stripPhase() const;
    QVariantList chips() const;
    int doneCount() const { return int(state().completedSources.size()); }
    int totalCount() const;
    int failedCount() const { return int(state().errors.size()); }

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void clear();
    // The finished search again (after the sources changed); a search still loading is left alone.
    Q_INVOKABLE void reRun();
    // "/discover/browser?url=" and the address as one URI component; "" for an empty address.
    Q_INVOKABLE static QString browserLocation(const QString &url);

    // The hosts the strip lists: the search's own once it started, else the ones the next search would use.
    QStringList shownHosts() const;
    // "idle", "pending", "done" or "error".
    QString statusFor(const QString &host) const;

signals:
    void changed();

private:
    const SearchState &state() const { return m_notifier->state(); }
    std::shared_ptr<SearchNotifier> m_notifier;
    std::function<QStringList()> m_nextHosts;
};

QList<QPair<QString, QUrl>> discoverScreens();
