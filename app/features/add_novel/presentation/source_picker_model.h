#pragma once

#include "features/add_novel/domain/source_picker.h"

#include <QObject>
#include <QVariantList>
#include <memory>

class AppScope;

// What the source picker reads from its neighbours: the server's sources, the custom sources, the favourite
// hosts and the store-review flag. The discover and custom-source areas fill it; until then the server list
// is empty and nothing is under review.
class SourcePickerCatalogue : public QObject
{
    Q_OBJECT
public:
    enum class ServerState { Loading, Error, Data };
    static SourcePickerCatalogue &instance();
    static std::unique_ptr<SourcePickerCatalogue> create(AppScope &);

    virtual ServerState serverState() const { return m_state; }
    virtual QList<PickerSource> serverSources() const { return m_server; }
    virtual QList<PickerCustomSource> customSources() const { return m_custom; }
    virtual QStringList favoriteHosts() const { return m_favorites; }
    virtual bool underReview() const { return m_review; }
    // A favourite is removed, any other host appended at the end.
    virtual void toggleFavorite(const QString &host);
    virtual void retry() {}

    void setServer(ServerState state, const QList<PickerSource> &sources);
    void setCustom(const QList<PickerCustomSource> &sources);
    void setUnderReview(bool review);

signals:
    void changed();

private:
    ServerState m_state = ServerState::Data;
    QList<PickerSource> m_server;
    QList<PickerCustomSource> m_custom;
    QStringList m_favorites;
    bool m_review = false;
};

// The picker's sections for QML: each {titleKey (a catalogue key) or title, highlighted, count, rows: [[tile, tile?], ...]} with
// tiles {name, host, address, favicon, custom, favorite}.
class SourcePickerModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    explicit SourcePickerModel(QObject *parent = nullptr);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString state() const;
    QVariantList sections() const;
    Q_INVOKABLE void toggleFavorite(const QString &host);
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    QString m_search;
};
