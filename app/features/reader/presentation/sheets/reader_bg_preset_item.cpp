/*
 * Paints the built-in background whose id it is given, asking for a repaint whenever that id
 * changes, and hands the picture to the scene graph through paintIntoTexture.
 */
#include "features/reader/presentation/sheets/reader_bg_preset_item.h"

#include "features/reader/domain/reader_background.h"
#include "shared/components/painted_texture.h"

#include <QPainter>

ReaderBgPresetItem::ReaderBgPresetItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ReaderBgPresetItem::setPresetId(const QString &id)
{
    if (id == m_presetId)
        return;
    m_presetId = id;
    emit presetIdChanged();
    update();
}

QSGNode *ReaderBgPresetItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return paintIntoTexture(*this, oldNode);
}

void ReaderBgPresetItem::paint(QPainter *painter)
{
    // An id for which the lookup returns null paints nothing.
    if (const ReaderBackground *preset = readerBgPreset(QStringLiteral("preset:") + m_presetId))
        preset->paint(*painter, size());
}
