#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// One tab of the floating dock or the classic bar as screen readers meet it: a button named by the tab's label,
// selected while it is the current tab, pressed like a tap, and offering "Search novels" (the discover tab only)
// and "Change this tab" (the two customisable slots only). The view draws the cell; this item only speaks for it.
class TabCellAccess : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool offersSearch READ offersSearch WRITE setOffersSearch NOTIFY changed)
    Q_PROPERTY(bool offersChange READ offersChange WRITE setOffersChange NOTIFY changed)
public:
    explicit TabCellAccess(QQuickItem *parent = nullptr);

    // The action identifiers of the two custom actions.
    static const QString &searchAction();
    static const QString &changeAction();

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool offersSearch() const { return m_offersSearch; }
    void setOffersSearch(bool on);
    bool offersChange() const { return m_offersChange; }
    void setOffersChange(bool on);

    // The press, then the custom actions this cell offers.
    QStringList actions() const;
    void run(const QString &action);

    // Makes screen readers meet every TabCellAccess through its own interface (once per process).
    static void installAccessibility();

signals:
    void changed();
    void activated();
    void searchRequested();
    void changeRequested();

private:
    QString m_label;
    bool m_selected = false;
    bool m_offersSearch = false;
    bool m_offersChange = false;
};
