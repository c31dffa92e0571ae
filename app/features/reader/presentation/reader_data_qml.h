#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class ReaderNotifier;

// A QML holder of one reader: while it lives (and names a family key) it keeps the reader of (familyKey,
// initialIndex) alive, so every view of the same chapter family shares one ReaderNotifier.
class ReaderSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString familyKey READ familyKey WRITE setFamilyKey NOTIFY notifierChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY notifierChanged)
    Q_PROPERTY(ReaderNotifier *notifier READ notifier NOTIFY notifierChanged)

public:
    explicit ReaderSession(QObject *parent = nullptr);
    ~ReaderSession() override;

    QString familyKey() const { return m_familyKey; }
    void setFamilyKey(const QString &key);
    int initialIndex() const { return m_initialIndex; }
    void setInitialIndex(int index);
    ReaderNotifier *notifier() const { return m_notifier.get(); }

signals:
    void notifierChanged();

private:
    void reacquire();

    QString m_familyKey;
    int m_initialIndex = 0;
    std::shared_ptr<ReaderNotifier> m_notifier;
};

// Registers the reader data types with QML (module Velmora.Reader.Data).
void registerReaderDataQml();
