#pragma once

#include "core/database/novel_in_library.h"

#include "features/novel/page/data/novel_quick_links.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The alternate sources sheet's state: the other sources of the open novel (refreshed counts once asked),
// which of them are in the library, and the switch to one of them. The sheet does not sort: rows come in the
// service's order.
class AlternateSourcesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY inputsChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY inputsChanged)
    Q_PROPERTY(QString fromHost MEMBER m_fromHost NOTIFY inputsChanged)
    Q_PROPERTY(int chapterCount MEMBER m_chapterCount NOTIFY inputsChanged)
    // The reader's chapter (zero-based); -1 without reading progress.
    Q_PROPERTY(int lastIndex MEMBER m_lastIndex NOTIFY inputsChanged)
    Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
    Q_PROPERTY(QString switchingKey READ switchingKey NOTIFY changed)
    Q_PROPERTY(bool anyStale READ anyStale NOTIFY changed)
    // One map per alternate: key, label, faviconUrl, broken, inLibrary, stale, countText, surplusText,
    // metaText, differingTitle, switching, tappable.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit AlternateSourcesModel(QObject *parent = nullptr);
    ~AlternateSourcesModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool hasAnswer() const { return m_answer.has_value(); }
    bool loadFailed() const { return m_failed && !m_answer; }
    bool refreshing() const { return m_refreshing; }
    bool canRefresh() const { return anyStale() && !m_refreshing; }
    QString switchingKey() const { return m_switching; }
    bool anyStale() const;
    QVariantList rows() const;

    // Whether a tap on the row goes straight to the switch (the source is in the library already).
    Q_INVOKABLE bool inLibrary(const QString &key) const { return m_inLibrary.contains(key); }
    Q_INVOKABLE void refresh();
    // Ends in switched(key) or switchFailed().
    Q_INVOKABLE void switchTo(const QString &key);

signals:
    void inputsChanged();
    void changed();
    void switched(const QString &novelKey);
    void switchFailed();

private:
    QCoro::Task<> load(int generation);
    void watchInLibrary();
    QCoro::Task<> runSwitch(NovelAlternate alternate);
    void logViewOnce();

    QString m_novelKey;
    QString m_title;
    QString m_fromHost;
    int m_chapterCount = 0;
    int m_lastIndex = -1;
    std::optional<NovelAlternates> m_answer;
    bool m_failed = false;
    bool m_refreshing = false;
    bool m_viewLogged = false;
    QString m_switching;
    NovelInLibrary m_inLibrary;
    int m_generation = 0;
};
