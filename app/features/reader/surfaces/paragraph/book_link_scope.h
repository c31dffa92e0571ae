#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The links of the chapter a reader shows from an imported book (to another place in the book, to a note, to an
// outside address), for the paragraphs that draw and hit-test them, and the way a tapped link is opened: the
// book's links and the web addresses a paragraph finds in its own text both go back to the reader screen. A
// reader that shows the chapters around the shown one too (the continuous column) finds theirs here as well.
// The shown chapter's links point into its text as shown (after the text rules); the others' into their
// stored text.
class BookLinkScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes the scope")
public:
    struct Link
    {
        int start = 0; // offsets in the chapter content, end exclusive
        int end = 0;
        int id = 0;    // the screen's own handle on the link (within its chapter)
        int chapterIdx = -1; // the chapter the link is in; the scope sets it
        bool operator==(const Link &) const = default;
    };

    explicit BookLinkScope(QObject *parent = nullptr) : QObject(parent) {}

    int chapterIdx() const { return m_chapterIdx; }
    const QList<Link> &links() const { return m_links; }
    // The shown chapter's links, sorted here by start; no links (or chapter −1) draws none. `others`: the links
    // of other chapters a reader may show beside it, by chapter (the shown chapter's entry is ignored).
    void setLinks(int chapterIdx, QList<Link> links, QHash<int, QList<Link>> others = {});
    // The links of one chapter that overlap [start, end), in order of their start.
    QList<Link> linksIn(int chapterIdx, int start, int end) const;

    void open(const Link &link) const;
    // A web address found in a paragraph's text; an address of the application's own scheme asks first.
    void openWebLink(const QString &url, bool needsConfirmation) const;

    std::function<void(int chapterIdx, int id)> onOpen;
    std::function<void(const QString &url, bool needsConfirmation)> onOpenWebLink;

signals:
    void linksChanged();

private:
    int m_chapterIdx = -1;
    QList<Link> m_links;
    QHash<int, QList<Link>> m_others;
};
