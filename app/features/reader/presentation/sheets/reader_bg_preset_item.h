#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws one built-in reader background (its gradient or texture) over the item's area.
class ReaderBgPresetItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY presetIdChanged)
public:
    explicit ReaderBgPresetItem(QQuickItem *parent = nullptr);
    QString presetId() const { return m_presetId; }
    void setPresetId(const QString &id);
    void paint(QPainter *painter) override;
signals:
    void presetIdChanged();
private:
    QString m_presetId;
};
