#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the novel page opens that other areas own (bookmarks, notebook, term rules, categories, the AI settings,
// the story so far, in-book search, the in-app browser, the wtr-lab sign-in). Each area names the QML opener of
// its door; the page creates it with the novel's values (novelKey, title, chapterCount, and for the browser
// address) and calls its `open()`. A door nobody named yet is not offered. Names: "bookmarks", "notebook",
// "termRules", "category", "aiSettings", "storySoFar", "bookSearch", "inAppBrowser", "wtrLabLogin".
class NovelPageDoors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit NovelPageDoors(QObject *parent = nullptr) : QObject(parent) {}
    static void setDoor(const QString &name, const QUrl &opener);
    Q_INVOKABLE static QUrl door(const QString &name);
    Q_INVOKABLE static bool has(const QString &name) { return !door(name).isEmpty(); }

private:
    static QHash<QString, QUrl> &doors();
};

// The page's text rules for QML views that have no page state of their own.
class NovelPageRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NovelPageRules)
    QML_SINGLETON
public:
    explicit NovelPageRulesQml(QObject *parent = nullptr) : QObject(parent) {}
    // The synopsis shown: the translation when given, else the synopsis without HTML.
    Q_INVOKABLE static QString cleanSynopsis(const QString &synopsis, const QString &translated);
    // Past 4 lines or 280 characters the synopsis is cut with "Show more".
    Q_INVOKABLE static bool synopsisNeedsToggle(const QString &cleanText);
};
