#pragma once

#include <QObject>
#include <QUrl>

// What stands behind the shelf menu's "Edit details": the address of a QML opener (an item with `novelKey`
// and `open()`) that the novel customise area registers. Until one is registered the menu leaves the entry out.
// `downloads` is the same for the menu's "Download all" and "Save as EPUB": an opener the downloads area
// registers (an item with `downloadAll(context, key, title, chapterCount)` and `exportEpub(...)` alike).
class NovelEditDoor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl opener READ opener CONSTANT)
    Q_PROPERTY(QUrl downloads READ downloads CONSTANT)
public:
    static QUrl opener() { return s_opener; }
    static void setOpener(const QUrl &component) { s_opener = component; }
    static QUrl downloads() { return s_downloads; }
    static void setDownloads(const QUrl &component) { s_downloads = component; }

private:
    static inline QUrl s_opener;
    static inline QUrl s_downloads;
};
