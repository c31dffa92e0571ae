#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The choice sections of the reader preferences page: which pills a setting offers, their labels, and which one
// a stored value selects. A pill is selected only when its value equals the stored one, so a value that is none
// of the choices selects no pill; a tap writes one of the choices.
namespace ReaderPrefsRules {

struct Choice {
    QVariant value;
    QString label;
    QString icon;
};
// The pills of a field ("textAlign", "scrollMode", "statusOverlay", "italicQuotes", "dropCap",
// "paragraphIndent", "showChapterEndComments", "showChapterEndNote", "showPageHeader", "showPageNumber",
// "chapterMetric", "swipeChapterNav", "pinchFontSize", "twoFingerTapAction", "twoFingerSwipeAction",
// "pinToolbarWithScreenReader", "seamlessScroll", "tapScrollPercent", "tapZoneMode", "toolbarTapCount"); empty
// for any other field.
QList<Choice> choices(const QString &field);
// The index of the pill the stored value selects, -1 for none.
int selectedIndex(const QString &field, const QVariant &stored);

} // namespace ReaderPrefsRules

// The page's face of those rules.
class ReaderPrefsPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // [{ value, label, icon, selected }] for a field and its stored value.
    Q_INVOKABLE static QVariantList options(const QString &field, const QVariant &stored);
};
