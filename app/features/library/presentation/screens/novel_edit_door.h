#pragma once

#include <QObject>
#include <QUrl>

// What stands behind the shelf menu's "Edit details": the address of a QML opener (an item with `novelKey`
// and `open()`) that the novel customise area registers. Until one is registered the menu leaves the entry out.
class NovelEditDoor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl opener READ opener CONSTANT)
public:
    static QUrl opener() { return s_opener; }
    static void setOpener(const QUrl &component) { s_opener = component; }

private:
    static inline QUrl s_opener;
};
