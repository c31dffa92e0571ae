#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws one built-in reader background (its gradient or texture) over the item's area, through
// paintIntoTexture: it fills the screen and changes only with the preset or the window's size.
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
    bool isTextureProvider() const override { return QQuickItem::isTextureProvider(); }
    QSGTextureProvider *textureProvider() const override { return QQuickItem::textureProvider(); }
signals:
    void presetIdChanged();
protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
private:
    QString m_presetId;
};
