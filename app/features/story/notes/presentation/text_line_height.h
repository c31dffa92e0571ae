#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Spaces the lines of an editable text field as a factor of the font's own line height. A TextArea has no
// line-height property of its own, so every paragraph of its document gets the proportional block height,
// again after each edit (typing a line break starts a paragraph with the default height).
class TextLineHeight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY changed)

public:
    using QObject::QObject;
    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    qreal factor() const { return m_factor; }
    void setFactor(qreal factor);

signals:
    void changed();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    qreal m_factor = 1.0;
    bool m_applying = false;
};
