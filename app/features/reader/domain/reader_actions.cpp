#include "features/reader/domain/reader_actions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QStringList &selectionKeys()
{
    static const QStringList keys{"off", "copy", "translate", "quickTranslate", "systemTranslate", "dictionary",
        "characterNote", "search", "ask", "speak", "readFromHere", "speedRead", "ttsRule", "termRule", "highlight"};
    return keys;
}

const QStringList &readerActionKeys()
{
    static const QStringList keys{"bookmark", "comments", "ai", "download", "tts", "toc", "terms", "ambience",
        "search", "story", "rsvp", "display"};
    return keys;
}

// The elements of a JSON array text; none when the text is not JSON or not an array.
std::optional<QJsonArray> readArray(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool isToolbarAction(SelectionQuickAction action)
{
    return selectionToolbarActions().contains(action);
}

} // namespace

QString selectionQuickActionKey(SelectionQuickAction action)
{
    return selectionKeys().at(int(action));
}

std::optional<SelectionQuickAction> selectionQuickActionFromKey(const QString &key)
{
    const int index = selectionKeys().indexOf(key);
    if (index < 0)
        return std::nullopt;
    return SelectionQuickAction(index);
}

const QList<SelectionQuickAction> &selectionToolbarActions()
{
    using A = SelectionQuickAction;
    static const QList<A> actions{A::copy, A::translate, A::dictionary, A::characterNote, A::search, A::ask,
        A::speak, A::readFromHere, A::speedRead, A::ttsRule, A::termRule, A::highlight};
    return actions;
}

const QList<SelectionQuickAction> &defaultMainSelectionActions()
{
    using A = SelectionQuickAction;
    static const QList<A> actions{A::copy, A::translate, A::search, A::readFromHere, A::ttsRule};
    return actions;
}

QList<SelectionQuickAction> decodeHiddenSelectionActions(const QString &text)
{
    QList<SelectionQuickAction> out;
    const std::optional<QJsonArray> array = text.isEmpty() ? std::nullopt : readArray(text);
    if (!array)
        return out;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? selectionQuickActionFromKey(element.toString()) : std::nullopt;
        if (action && isToolbarAction(*action) && !out.contains(*action))
            out << *action;
    }
    return out;
}

QList<SelectionQuickAction> decodeMainSelectionActions(const QString &text)
{
    if (text.isEmpty())
        return defaultMainSelectionActions();
    const std::optional<QJsonArray> array = readArray(text);
    if (!array)
        return defaultMainSelectionActions();
    QList<SelectionQuickAction> out;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? selectionQuickActionFromKey(element.toString()) : std::nullopt;
        if (action && isToolbarAction(*action) && *action != SelectionQuickAction::highlight && !out.contains(*action))
            out << *action;
    }
    return out;
}

QString encodeHiddenSelectionActions(const QList<SelectionQuickAction> &hidden)
{
    QJsonArray array;
    for (SelectionQuickAction action : selectionToolbarActions()) {
        if (hidden.contains(action))
            array.append(selectionQuickActionKey(action));
    }
    return compact(array);
}

QString encodeMainSelectionActions(const QList<SelectionQuickAction> &main)
{
    QList<SelectionQuickAction> kept;
    for (SelectionQuickAction action : main) {
        if (isToolbarAction(action) && action != SelectionQuickAction::highlight)
            kept << action;
    }
    if (kept == defaultMainSelectionActions())
        return QString();
    QJsonArray array;
    for (SelectionQuickAction action : kept)
        array.append(selectionQuickActionKey(action));
    return compact(array);
}

std::optional<SelectionPlacementResult> placeSelectionToolbarAction(SelectionQuickAction action,
    SelectionToolbarPlacement placement, std::optional<SelectionQuickAction> before,
    QList<SelectionQuickAction> hidden, QList<SelectionQuickAction> main, bool toEnd)
{
    if (!isToolbarAction(action))
        return std::nullopt;
    if (action == SelectionQuickAction::highlight && placement == SelectionToolbarPlacement::more)
        placement = SelectionToolbarPlacement::toolbar;
    switch (placement) {
    case SelectionToolbarPlacement::off:
        if (!hidden.contains(action)) {
            if (hidden.size() + 1 > 11)
                return std::nullopt;
            hidden << action;
        }
        main.removeAll(action);
        break;
    case SelectionToolbarPlacement::more:
        hidden.removeAll(action);
        main.removeAll(action);
        break;
    case SelectionToolbarPlacement::toolbar:
        hidden.removeAll(action);
        if (action == SelectionQuickAction::highlight)
            break;
        if (before && *before != action && main.contains(*before)) {
            main.removeAll(action);
            main.insert(main.indexOf(*before), action);
        } else if (toEnd) {
            main.removeAll(action);
            main << action;
        } else if (!main.contains(action)) {
            main << action;
        }
        break;
    }
    return SelectionPlacementResult{hidden, main};
}

QString readerActionKey(ReaderAction action)
{
    return readerActionKeys().at(int(action));
}

std::optional<ReaderAction> readerActionFromKey(const QString &key)
{
    const int index = readerActionKeys().indexOf(key);
    if (index < 0)
        return std::nullopt;
    return ReaderAction(index);
}

const QList<ReaderAction> &defaultReaderActions()
{
    using A = ReaderAction;
    static const QList<A> actions{A::bookmark, A::comments, A::tts, A::toc, A::display};
    return actions;
}

QList<ReaderAction> decodeVisibleReaderActions(const QString &text)
{
    const std::optional<QJsonArray> array = text.isEmpty() ? std::nullopt : readArray(text);
    if (!array)
        return defaultReaderActions();
    QList<ReaderAction> out;
    int others = 0;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? readerActionFromKey(element.toString()) : std::nullopt;
        if (!action || out.contains(*action))
            continue;
        if (*action != ReaderAction::display) {
            if (others >= 4)
                continue;
            ++others;
        }
        out << *action;
    }
    if (!out.contains(ReaderAction::display))
        out << ReaderAction::display;
    return out;
}

QString encodeVisibleReaderActions(const QList<ReaderAction> &actions)
{
    QJsonArray array;
    for (ReaderAction action : actions)
        array.append(readerActionKey(action));
    return compact(array);
}
