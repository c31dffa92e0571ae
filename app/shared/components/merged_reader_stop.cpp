#include "shared/components/merged_reader_stop.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <utility>
#include <QtQml/qqml.h>

namespace {

// The attaching function of the "Accessible" attached type, taken from an item that carries it already (the
// stop's own holder), so that nothing of the toolkit's private side is needed.
QQmlAttachedPropertiesFunc accessibleAttacher(QQuickItem *carrier)
{
    static QQmlAttachedPropertiesFunc attach = nullptr;
    if (attach || !carrier)
        return attach;
    for (QObject *child : carrier->children())
        if (QLatin1String(child->metaObject()->className()) == QLatin1String("QQuickAccessibleAttached"))
            attach = qmlAttachedPropertiesFunction(carrier, child->metaObject());
    return attach;
}

// Calls `slot` of `receiver` whenever `object`'s property `name` changes.
void followProperty(QObject *object, const char *name, QObject *receiver, const char *slot)
{
    const int index = object->metaObject()->indexOfProperty(name);
    if (index < 0)
        return;
    const QMetaMethod notify = object->metaObject()->property(index).notifySignal();
    const int method = receiver->metaObject()->indexOfSlot(slot);
    if (notify.isValid() && method >= 0)
        QObject::connect(object, notify, receiver, receiver->metaObject()->method(method), Qt::UniqueConnection);
}

} // namespace

void MergedReaderStop::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    if (m_target && m_attach)
        visit(m_target, false);
    m_target = target;
    scheduleApply();
    emit changed();
}

void MergedReaderStop::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    scheduleApply();
    emit changed();
}

void MergedReaderStop::scheduleApply()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        apply();
    });
}

void MergedReaderStop::apply()
{
    m_attach = accessibleAttacher(m_target);
    if (m_target && m_attach)
        visit(m_target, m_active);
    QStringList texts;
    const QPointer<QQuickItem> control = m_control;
    const bool heading = m_heading;
    const bool checkState[] = {m_checkable, m_radio, m_checked};
    m_control = nullptr;
    m_heading = false;
    if (m_active && m_target && m_attach)
        gather(m_target, texts, QString());
    // A heading reads as one only when it is all the stop says (a section label).
    m_heading = m_heading && texts.size() == 1;
    readCheckState();
    const QString text = texts.join(QStringLiteral(", "));
    if (text != m_text || control != m_control || heading != m_heading || checkState[0] != m_checkable
        || checkState[1] != m_radio || checkState[2] != m_checked) {
        m_text = text;
        emit contentChanged();
    }
}

// The content's own words in reading order: an item's screen-reader name, else a text item's text (as it reads,
// without its markup); a text that an enclosing item's name already says (a title repeated inside the row that
// names itself by it) is not said again.
void MergedReaderStop::gather(QQuickItem *item, QStringList &texts, const QString &saidAbove)
{
    for (QQuickItem *child : item->childItems()) {
        QObject *accessible = qmlAttachedPropertiesObject(child, m_attach, false);
        // What a later change of the content would alter: its showing, its texts, its screen-reader names.
        connect(child, &QQuickItem::visibleChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
        connect(child, &QQuickItem::opacityChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
        if (child->metaObject()->indexOfSignal("textChanged()") >= 0)
            connect(child, SIGNAL(textChanged()), this, SLOT(deferApply()), Qt::UniqueConnection);
        if (accessible)
            connect(accessible, SIGNAL(nameChanged()), this, SLOT(deferApply()), Qt::UniqueConnection);
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        const bool ownIgnored = accessible && accessible->property("ignored").toBool()
                                && !m_hidden.contains(QPointer<QObject>(accessible));
        if (ownIgnored)
            continue;
        const int role = accessible ? accessible->property("role").toInt() : int(QAccessible::NoRole);
        QString said = accessible ? accessible->property("name").toString() : QString();
        if (said.isEmpty() && child->inherits("QQuickText")) {
            said = child->property("text").toString();
            if (child->property("textFormat").toInt() != 0 /* plain */ && Qt::mightBeRichText(said))
                said = QTextDocumentFragment::fromHtml(said).toPlainText();
        }
        said = said.trimmed();
        QString above = saidAbove;
        if (!said.isEmpty() && !saidAbove.contains(said)) {
            texts << said;
            above += QLatin1Char('\n') + said;
            if (texts.size() == 1 && role == int(QAccessible::Heading))
                m_heading = true;
        }
        const bool control = child->inherits("QQuickAbstractButton") || role == int(QAccessible::Button)
                             || role == int(QAccessible::CheckBox) || role == int(QAccessible::RadioButton)
                             || role == int(QAccessible::Link) || role == int(QAccessible::MenuItem);
        if (control && !m_control && child->isEnabled()) {
            m_control = child;
            // A switch's or a radio button's state read by the stop follows the control.
            followProperty(child, "checked", this, "deferApply()");
            if (accessible)
                followProperty(accessible, "checked", this, "deferApply()");
        }
        gather(child, texts, above);
    }
}

// Whether the stop's control is a switch, check box or radio button, and whether it is on: from the role and state
// the control gives a screen reader (a row drawn by hand says them through its accessible role), else from the
// control itself.
void MergedReaderStop::readCheckState()
{
    m_checkable = m_radio = m_checked = false;
    QQuickItem *control = m_control;
    if (!control)
        return;
    QObject *accessible = qmlAttachedPropertiesObject(control, m_attach, false);
    const int role = accessible ? accessible->property("role").toInt() : int(QAccessible::NoRole);
    const bool button = control->inherits("QQuickAbstractButton");
    m_radio = role == int(QAccessible::RadioButton) || control->inherits("QQuickRadioButton");
    m_checkable = m_radio || role == int(QAccessible::CheckBox) || control->inherits("QQuickCheckBox")
                  || control->inherits("QQuickSwitch") || (accessible && accessible->property("checkable").toBool())
                  || (button && control->property("checkable").toBool());
    if (!m_checkable)
        return;
    m_checked = (accessible && accessible->property("checked").toBool())
                || (button && control->property("checked").toBool());
}

bool MergedReaderStop::press()
{
    QQuickItem *control = m_control;
    if (!control)
        return false;
    // A button answers as to a click (its own accessible press is not reachable from outside the toolkit): a
    // switch or check box turns over first and says so, a radio button only when it is not chosen yet.
    if (control->inherits("QQuickAbstractButton")) {
        if (control->property("checkable").toBool()
            && !(control->property("autoExclusive").toBool() && control->property("checked").toBool())) {
            QMetaObject::invokeMethod(control, "toggle");
            QMetaObject::invokeMethod(control, "toggled");
        }
        if (QMetaObject::invokeMethod(control, "clicked"))
            return true;
    }
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
    if (!node || !node->actionInterface())
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

void MergedReaderStop::visit(QQuickItem *item, bool hidden)
{
    if (!hidden) {
        for (const QPointer<QObject> &accessible : std::exchange(m_hidden, {}))
            if (accessible)
                accessible->setProperty("ignored", false);
        return;
    }
    for (QQuickItem *child : item->childItems()) {
        connect(child, &QQuickItem::childrenChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
        QObject *accessible = qmlAttachedPropertiesObject(child, m_attach, true);
        if (accessible && !accessible->property("ignored").toBool()) {
            accessible->setProperty("ignored", true);
            m_hidden.append(accessible);
        }
        visit(child, hidden);
    }
    connect(item, &QQuickItem::childrenChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
}
