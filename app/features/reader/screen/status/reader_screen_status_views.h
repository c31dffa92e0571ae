#pragma once

#include "features/reader/screen/reader_screen_rules.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class ReaderScreenSession;

// What the reader screen shows in place of a chapter: the loading skeleton's footer (the fetch phase of a novel
// read through the user's own browser, the status lines and tips) and the error view (its texts, which name the
// failing chapter and count previous and next from it, the report's context, and its retry, previous and next;
// its back is the screen's). The screen lends its reader state and route, so every rule runs in tests without a
// screen.
class ReaderScreenStatusViews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its status views")
    // The error view's texts and switches while the reader state has failed, empty otherwise: chapterIdx,
    // headline, message, serviceMessage, parseFailure, openOriginal, chapterUrl, retryAnyway, cachedNote,
    // previousEnabled, skipEnabled.
    Q_PROPERTY(QVariantMap errorView READ errorView NOTIFY changed)
    Q_PROPERTY(QString byoPhase READ byoPhase NOTIFY byoPhaseChanged)

public:
    struct Host {
        // The reader state (none before the screen has one).
        std::function<ReaderScreenSession *()> session;
        std::function<QString()> familyKey;
        std::function<int()> routeIndex;
        std::function<bool()> isBook;
        // The chapter count of the novel's library row, 0 while unknown (no row, or a book).
        std::function<int()> knownChapterCount;
    };
    explicit ReaderScreenStatusViews(Host host, QObject *parent = nullptr);

    QString byoPhase() const;
    Q_INVOKABLE QString loadingStatusText(int step) const;
    Q_INVOKABLE QString loadingSwitchKey(int step) const;
    Q_INVOKABLE QString loadingTipText(int tipIndex) const { return ReaderScreenRules::loadingTipText(tipIndex); }

    // The index the error view names and counts from: the reader state's failing chapter, else the route's.
    int errorChapterIdx() const;
    QVariantMap errorView() const;
    Q_INVOKABLE QVariantMap errorReportContext() const;
    Q_INVOKABLE void retry();
    Q_INVOKABLE void errorPrevious();
    Q_INVOKABLE void errorNext();

signals:
    // The reader state changed (the screen forwards its chapter changes).
    void changed();
    void byoPhaseChanged();

private:
    Host m_host;
};
