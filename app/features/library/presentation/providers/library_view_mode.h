#pragma once

#include <QObject>
#include <QString>

// The shelf layout ("grid", "list" or "status") derived from the reading preferences' saved library view.
// It follows every published preferences value but changes, and notifies, only when that one field gives a
// different mode, so the shelf is not rebuilt by unrelated preference edits.
class LibraryViewMode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY viewModeChanged)
public:
    explicit LibraryViewMode(QObject *parent = nullptr) : QObject(parent) {}

    QString viewMode() const { return m_mode; }
    // Called with the saved library view of every published preferences value (and once with the current one).
    void follow(const QString &savedLibraryView);

signals:
    void viewModeChanged();

private:
    QString m_mode = QStringLiteral("grid");
};
