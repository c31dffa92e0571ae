#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickItem;
class QQmlEngine;

// Takes the result of one opened search sheet back to C++ (the sheet calls `picked` when it closes).
class BookSearchPickReceiver : public QObject
{
    Q_OBJECT
public:
    explicit BookSearchPickReceiver(std::function<void(const QVariantMap &)> onPick, QObject *parent = nullptr)
        : QObject(parent), m_onPick(std::move(onPick))
    {
    }
    // A picked hit ({index, chapterIdx, start}); null when the sheet closed without one.
    Q_INVOKABLE void picked(const QVariant &result);

private:
    std::function<void(const QVariantMap &)> m_onPick;
};

// What the QML openers outside the reader do with a pick (QML singleton BookSearchRoutes).
class BookSearchRoutes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit BookSearchRoutes(QObject *parent = nullptr) : QObject(parent) {}
    // Opens the reader at the hit's chapter with its match marked; nothing for a null hit.
    Q_INVOKABLE static void openReaderAt(const QString &novelKey, const QVariant &hit);
};

// Opens the in-book search of a novel over `host` in the given sheet colours (the app's when empty); `onPick`
// gets the picked hit, or { download: true } when `canDownload` offered the chapters not searched and the
// reader took it.
void openBookSearchSheet(QQuickItem *host, QQmlEngine *engine, const QString &novelKey, int chapterCount,
                         const QString &initialQuery, bool showingTranslation, const QVariantMap &colors,
                         std::function<void(const QVariantMap &)> onPick, bool canDownload = false);

// The in-book search from everywhere that offers it: the reader's search action and its selection toolbar
// (a pick jumps there), the novel page's door and the library search's "all matches" (a pick opens the reader
// at the hit), and the library search's hits, which the novel's search takes over.
void installBookSearch();
void registerBookSearchQml();
