/*
 * Applies one proportional line height to the paragraphs of a text document and reapplies it when
 * the contents change. Both setters and the document's change signal lead to `apply()`, which
 * writes only to blocks that differ.
 */
#include "text_line_height.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void TextLineHeight::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    if (m_text)
        disconnect(m_text, nullptr, this, nullptr);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    if (m_text)
        connect(m_text, &QTextDocument::contentsChange, this, [this] { apply(); });
    apply();
    emit changed();
}

void TextLineHeight::setFactor(qreal factor)
{
    if (qFuzzyCompare(factor, m_factor))
        return;
    m_factor = factor;
    apply();
    emit changed();
}

void TextLineHeight::apply()
{
    // Merging a format below makes the document signal `contentsChange`, which calls back in here;
    // the flag ends that nested call at once.
    if (!m_text || m_applying)
        return;
    m_applying = true;
    // Qt takes a proportional height in percent: a factor of 1.5 becomes 150.
    const qreal height = m_factor * 100.0;
    for (QTextBlock block = m_text->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::ProportionalHeight && qFuzzyCompare(current.lineHeight(), height))
            continue;
        QTextBlockFormat format;
        format.setLineHeight(height, QTextBlockFormat::ProportionalHeight);
        QTextCursor cursor(block);
        // Merging sets the height alone and keeps the block's other properties, such as its
        // alignment.
        cursor.mergeBlockFormat(format);
    }
    m_applying = false;
}
