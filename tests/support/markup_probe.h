#pragma once

#include "support/fake_http_server.h"

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QtCore/qtestsupport_core.h>

// Outside text that carries markup, and what the views made of it. The markup holds an image whose address is
// a local fake server: a view that read it as rich text would fetch the image, so a test can look both at the
// items and at the server.
class MarkupProbe
{
public:
    // "<img src=...><b>x</b>", to be placed wherever a service, a file or a shared pack puts text.
    QString markup() const { return QStringLiteral("<img src=\"%1x.png\"><b>x</b>").arg(m_server.origin()); }
    // The text items (Text, Label, TextEdit, TextArea) under `root` whose text holds the markup.
    static QList<QQuickItem *> showing(QQuickItem *root, const QString &needle)
    {
        QList<QQuickItem *> out;
        if (root->inherits("QQuickText") || root->inherits("QQuickTextEdit"))
            if (root->property("text").toString().contains(needle))
                out << root;
        for (QQuickItem *child : root->childItems())
            out += showing(child, needle);
        return out;
    }
    // Those of them that would read it as markup (any format but plain text).
    static QList<QQuickItem *> readAsMarkup(QQuickItem *root, const QString &needle)
    {
        QList<QQuickItem *> out;
        for (QQuickItem *item : showing(root, needle))
            if (item->property("textFormat").toInt() != 0) // Text.PlainText and TextEdit.PlainText
                out << item;
        return out;
    }
    // Whether the image was asked for, after giving a view's image loading a moment to start.
    bool imageFetched(int settleMs = 300) const
    {
        QTest::qWait(settleMs);
        for (const FakeHttpRequest &r : m_server.requests())
            if (r.path == QLatin1String("/x.png"))
                return true;
        return false;
    }

private:
    FakeHttpServer m_server;
};
