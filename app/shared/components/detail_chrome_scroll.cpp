#include "shared/components/detail_chrome_scroll.h"

QString countBadgeText(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

DetailChromeScroll::DetailChromeScroll(QObject *parent)
    : QObject(parent)
{
}

void DetailChromeScroll::setTitleTuckAt(double value)
{
    if (m_titleTuckAt == value)
        return;
    m_titleTuckAt = value;
    emit titleTuckAtChanged();
}

void DetailChromeScroll::update(double offset)
{
    const bool scrolled = offset > 120;
    const bool tucked = offset > m_titleTuckAt;
    if (scrolled != m_scrolled) {
        m_scrolled = scrolled;
        emit scrolledChanged();
    }
    if (tucked != m_titleTucked) {
        m_titleTucked = tucked;
        emit titleTuckedChanged();
    }
}
