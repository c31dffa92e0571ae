#pragma once

#include "core/database/novel_in_library.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>

class DistinctWatchBase;

// The novel comments page's bar: the novel's title and chapter count from its library row, live. A novel that is
// not in the library (or whose row cannot be read) has no title and no chapters.
class NovelCommentsHeader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY changed)
public:
    struct Facts {
        bool known = false;
        QString title;
        int chapterCount = 0;
        bool operator==(const Facts &) const = default;
    };
    explicit NovelCommentsHeader(QObject *parent = nullptr);
    ~NovelCommentsHeader() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    bool known() const { return m_facts.known; }
    QString title() const { return m_facts.title; }
    int chapterCount() const { return m_facts.chapterCount; }

signals:
    void changed();

private:
    QString m_key;
    Facts m_facts;
    std::unique_ptr<DistinctWatchBase> m_watch;
};

// The library's live "is this novel in it" value, for the comment cards' save button.
struct NovelInLibraryForeign
{
    Q_GADGET
    QML_FOREIGN(NovelInLibrary)
    QML_NAMED_ELEMENT(NovelInLibrary)
};

// The novel a feed comment names, opened on its own site: its index page, looked up from the service by the
// novel key, in the in-app browser. One lookup at a time; a lookup that fails or finds no address reports
// `failed` (the card is usable again either way).
class CommentNovelSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey MEMBER m_key NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    using QObject::QObject;
    bool busy() const { return m_busy; }
    Q_INVOKABLE void open();

signals:
    void changed();
    void failed();

private:
    QString m_key;
    bool m_busy = false;
};
