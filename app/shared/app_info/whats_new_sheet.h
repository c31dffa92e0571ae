#pragma once

#include "shared/app_info/whats_new.h"

#include <QObject>
#include <memory>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The what's-new sheet's state for the view: the listed releases in the interface language, the header's
// version, and whether earlier releases are expanded. One sheet at a time; every opening starts collapsed.
// The root view presents it (it sets presenterReady once it can) and reports its closing through finish().
class WhatsNewSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool presenterReady READ presenterReady WRITE setPresenterReady NOTIFY presenterReadyChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(QVariantList releases READ releases NOTIFY changed)
    Q_PROPERTY(QString headerVersion READ headerVersion NOTIFY changed)
    Q_PROPERTY(bool canExpand READ canExpand NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString seeEarlierText READ seeEarlierText NOTIFY changed)
    Q_PROPERTY(QString gotItText READ gotItText NOTIFY changed)
public:
    static WhatsNewSheet &instance();
    static WhatsNewSheet *create(QQmlEngine *, QJSEngine *);
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<WhatsNewSheet> create(AppScope &);

    // Presents the sheet and completes when it is closed; returns at once for an empty list. `allReleases`
    // supplies the earlier releases the sheet can append.
    QCoro::Task<> show(QList<WhatsNewRelease> releases, QList<WhatsNewRelease> allReleases = {});

    bool presenterReady() const { return m_presenterReady; }
    void setPresenterReady(bool ready);
    bool isOpen() const { return m_open; }

    // Each listed release: {version, showLabel, sections: [{icon, title, bullets}]} in the current language.
    QVariantList releases() const;
    QString headerVersion() const;
    // Earlier releases exist and are not shown yet.
    bool canExpand() const;
    bool expanded() const { return m_expanded; }
    QString title() const;
    QString seeEarlierText() const;
    QString gotItText() const;

    // The releases of allReleases whose version is not among the listed ones, in allReleases' order.
    static QList<WhatsNewRelease> earlierReleases(const QList<WhatsNewRelease> &releases,
                                                  const QList<WhatsNewRelease> &allReleases);

    Q_INVOKABLE void expand();
    // The sheet was closed, by any means.
    Q_INVOKABLE void finish();

signals:
    void presenterReadyChanged();
    void changed();
    // The view opens the sheet.
    void openRequested();
    void closed();

private:
    WhatsNewSheet();
    QList<WhatsNewRelease> shownReleases() const;

    bool m_presenterReady = false;
    bool m_open = false;
    bool m_expanded = false;
    QList<WhatsNewRelease> m_releases;
    QList<WhatsNewRelease> m_all;
};
