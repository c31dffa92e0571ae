#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class AppScope;

// The count of novels whose manual update check is overdue, shown on the shelf's update-status button; the
// update-check area keeps it (0 until it does).
class LibraryUpdateStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int staleCount READ staleCount NOTIFY changed)
public:
    static LibraryUpdateStatus &instance();
    static std::unique_ptr<LibraryUpdateStatus> create(AppScope &);
    int staleCount() const { return m_stale; }
    void setStaleCount(int count);

signals:
    void changed();

private:
    int m_stale = 0;
};

// What stands behind the add panel's doors. The add-novel flow and the book import register their panel bodies
// here (a QML component given `initialUrl` and emitting `back()`); until they do, a door shows nothing to do.
// `shelfBanner` is a banner above the shelf and in the empty library that invites adding (a component that
// opens its own way to add); none until an area registers one.
class LibraryAddPanelDoors : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl novelBody READ novelBody NOTIFY changed)
    Q_PROPERTY(QUrl bookBody READ bookBody NOTIFY changed)
    Q_PROPERTY(QUrl shelfBanner READ shelfBanner NOTIFY changed)
public:
    static LibraryAddPanelDoors &instance();
    static std::unique_ptr<LibraryAddPanelDoors> create(AppScope &);

    QUrl novelBody() const { return m_novel; }
    QUrl bookBody() const { return m_book; }
    QUrl shelfBanner() const { return m_banner; }
    void setNovelBody(const QUrl &component);
    void setBookBody(const QUrl &component);
    void setShelfBanner(const QUrl &component);

    // The door a pasted link opens: "novel" with the address for a web page (http or https), else "".
    Q_INVOKABLE static QVariantMap classifyLink(const QString &text);
    // What the link field hands on, trimmed and not empty: the share handling of the import area registers
    // it. It answers { door: "novel", url } for a web-novel page (its index page), or sends the content on to
    // its own flow (a search of the sources for text without a link, a book download, ...) and answers
    // { door: "", handled: true, close } (close false for the application's own links, which keep the panel).
    using LinkSubmitter = std::function<QVariantMap(const QString &trimmed)>;
    static void setLinkSubmitter(LinkSubmitter submitter);
    // The field's text submitted: nothing for blank text; without a registered handling, `classifyLink`.
    Q_INVOKABLE static QVariantMap submitLink(const QString &text);
    // The staggered entrance of dock panel item i over the panel's 340 ms opening: { begin, end } in 0..1.
    Q_INVOKABLE static QVariantMap itemIn(int index);
    // The clipboard's plain text, trimmed ("" when it holds none).
    Q_INVOKABLE static QString clipboardText();

signals:
    void changed();

private:
    QUrl m_novel;
    QUrl m_book;
    QUrl m_banner;
};
