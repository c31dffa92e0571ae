#include "features/reader/presentation/sheets/reader_bg_preset_item.h"

#include "features/reader/domain/reader_background.h"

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

void ReaderBgPresetItem::paint(QPainter *painter)
{
    if (const ReaderBackground *preset = readerBgPreset(QStringLiteral("preset:") + m_presetId))
        preset->paint(*painter, size());
}
