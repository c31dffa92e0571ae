#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The count shown in a badge: the number, or "99+" from 100 on.
QString countBadgeText(int count);

// The two scroll thresholds that drive the detail pages' floating chrome: the backdrop appears past 120, the
// title capsule tucks in past `titleTuckAt`. Owned by the detail page, fed from its scroll position.
class DetailChromeScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double titleTuckAt READ titleTuckAt WRITE setTitleTuckAt NOTIFY titleTuckAtChanged)
    Q_PROPERTY(bool scrolled READ scrolled NOTIFY scrolledChanged)
    Q_PROPERTY(bool titleTucked READ titleTucked NOTIFY titleTuckedChanged)
public:
    explicit DetailChromeScroll(QObject *parent = nullptr);

    double titleTuckAt() const { return m_titleTuckAt; }
    void setTitleTuckAt(double value);
    bool scrolled() const { return m_scrolled; }
    bool titleTucked() const { return m_titleTucked; }

    Q_INVOKABLE void update(double offset);

signals:
    void titleTuckAtChanged();
    void scrolledChanged();
    void titleTuckedChanged();

private:
    double m_titleTuckAt = 240;
    bool m_scrolled = false;
    bool m_titleTucked = false;
};
