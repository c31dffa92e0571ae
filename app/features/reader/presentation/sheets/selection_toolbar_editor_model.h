#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReaderPrefsNotifier;

// The view model of the selection toolbar editor: the highlight switch and the three trays (on the toolbar,
// under the overflow, hidden), derived afresh from the live reader preferences on every change. Every move goes
// through the notifier's placement rule; a refused move changes nothing and is announced by `refused()`.
class SelectionToolbarEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool highlightOn READ highlightOn NOTIFY changed)
    Q_PROPERTY(QVariantMap highlight READ highlight NOTIFY changed)
    // Each tray: a list of { key, icon, label }.
    Q_PROPERTY(QVariantList toolbar READ toolbar NOTIFY changed)
    Q_PROPERTY(QVariantList more READ more NOTIFY changed)
    Q_PROPERTY(QVariantList off READ off NOTIFY changed)

public:
    explicit SelectionToolbarEditorModel(QObject *parent = nullptr);
    ~SelectionToolbarEditorModel() override;

    // The notifier read and written; by default the application's.
    void setNotifier(ReaderPrefsNotifier *notifier);

    bool highlightOn() const;
    QVariantMap highlight() const;
    QVariantList toolbar() const;
    QVariantList more() const;
    QVariantList off() const;

    // Moves an action ("copy", ...) to a placement ("toolbar", "more", "off"); on the toolbar in front of
    // `before` (an action key) when given, or to its end with `toEnd`.
    Q_INVOKABLE void move(const QString &key, const QString &placement, const QString &before = QString(),
                          bool toEnd = false);
    // The highlight switch: on puts the highlight action on the toolbar, off hides it.
    Q_INVOKABLE void setHighlightOn(bool on);
    // The heading of a placement's tray, as the trays and the placement menu show it.
    Q_INVOKABLE QString heading(const QString &placement) const;

signals:
    void changed();
    void refused();

private:
    ReaderPrefsNotifier &notifier() const;
    void connectNotifier() const;

    mutable QPointer<ReaderPrefsNotifier> m_notifier;
    mutable QMetaObject::Connection m_connection;
};
