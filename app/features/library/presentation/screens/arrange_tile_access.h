#pragma once

#include <QQuickItem>
#include <QString>

// One cover of the arrange grid as screen readers meet it: a button named by the title, its place as the value
// ("3 / 12"), selected while it is the tapped one, pressed like a tap, with the actions that move it to the start, up, down and to
// the end of the committed order (only those that lead somewhere). An action asks for the move through
// `moveRequested`; the grid reports it to its owner like a drop.
class ArrangeTileAccess : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY changed)
    Q_PROPERTY(bool chosen READ chosen WRITE setChosen NOTIFY changed)
    // The tile's index in the committed order and the number of tiles.
    Q_PROPERTY(int orderIndex READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(int orderCount READ count WRITE setCount NOTIFY changed)
public:
    explicit ArrangeTileAccess(QQuickItem *parent = nullptr);

    // The action identifiers, in the order they are offered.
    static const QString &toStartAction();
    static const QString &upAction();
    static const QString &downAction();
    static const QString &toEndAction();

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString place() const { return m_place; }
    void setPlace(const QString &place);
    bool chosen() const { return m_chosen; }
    void setChosen(bool chosen);
    int index() const { return m_index; }
    void setIndex(int index);
    int count() const { return m_count; }
    void setCount(int count);

    // The actions that lead somewhere from this place, and the index each one moves to (-1: none).
    QStringList actions() const;
    int targetOf(const QString &action) const;
    // Runs an action: the press activates the tile, a move asks for moveRequested(index, target) when it leads
    // somewhere.
    void run(const QString &action);

    // Makes screen readers meet every ArrangeTileAccess through the interface above (once per process).
    static void installAccessibility();

signals:
    void changed();
    void moveRequested(int from, int to);
    void activated();

private:
    QString m_title;
    QString m_place;
    bool m_chosen = false;
    int m_index = -1;
    int m_count = 0;
};
