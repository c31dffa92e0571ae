/*
 * Simulates reading circles for one user, myId, on an HTTP server supplied by the caller. Each
 * circle is a JSON object that holds its member list, with join requests and invite codes kept
 * beside it under the circle id and the code. answer handles the routes that span circles and
 * passes the rest to circleAnswer, which changes one circle. JSON values are copies, so each
 * change to a member list has to be written back, and recount must follow whenever the members or
 * requests change. Summaries and previews are built from that stored state on demand.
 */
#include "support/fake_circle_service.h"

#include <QUrl>

namespace {
FakeHttpReply refusal(const QString &detail, int status = 400)
{
    return FakeHttpReply::json(QJsonObject{{"detail", detail}}, status);
}
FakeHttpReply ok()
{
    return FakeHttpReply::json(QJsonObject{{"ok", true}});
}
} // namespace

// The server is only borrowed and its handler captures this, so the service must live as long as
// requests can arrive.
FakeCircleService::FakeCircleService(FakeHttpServer &server)
{
    server.setFallback([this](const FakeHttpRequest &request) {
        // The argument of value_or is evaluated first, so answer runs and changes the circles even
        // when fault supplies the reply.
        FakeHttpReply reply = fault ? fault(request).value_or(answer(request)) : answer(request);
        // The general delay applies only to replies that do not carry one of their own.
        if (delayMs > 0 && reply.delayMs == 0)
            reply.delayMs = delayMs;
        return reply;
    });
}

QJsonObject FakeCircleService::member(const QString &userId, const QString &nickname, bool lit, const QJsonObject &extra)
{
    QJsonObject m{{"user_id", userId}, {"nickname", nickname}, {"role", "member"}, {"lit", lit}};
    if (lit)
        m.insert("lit_at", "2026-01-15T11:00:00Z");
    // Extras go in last, so they can override the defaults, such as the role.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Builds a circle whose first member is the owner, and is the user if withMe is set. With members
// 3, lit 2 and withMe, the list is the user (lit), u1 (lit) and u2 (not lit). The returned
// reference is to the stored circle, so changes made through it are kept.
QJsonObject &FakeCircleService::addCircle(const QString &id, const QString &name, int members, int lit, bool withMe,
                                          const QString &mode)
{
    QJsonArray list;
    for (int i = 0; i < members; ++i) {
        const bool mine = withMe && i == 0;
        QJsonObject m = member(mine ? myId : QStringLiteral("u%1").arg(i), mine ? myNickname : QStringLiteral("Reader %1").arg(i),
                               i < lit, {{"country", i % 2 ? "DE" : "VN"}});
        if (mine)
            m.insert("me", true);
        if (i == 0)
            m.insert("role", "owner");
        list.append(m);
    }
    circles[id] = QJsonObject{{"id", id},           {"name", name},          {"about", "Night readers"},
                              {"mode", mode},       {"max_members", 50},     {"members_list", list},
                              {"sparks_left", sparksPerDay}, {"invite_code", "code-" + id}, {"requests", 0}};
    invites["code-" + id] = id;
    // Adding an id again replaces the circle but keeps its place in the order, so listings do not
    // show it twice.
    if (!order.contains(id))
        order.append(id);
    recount(id);
    return circles[id];
}

// Recomputes the three derived counts from the member list and the open requests. They are stored
// in the circle, so they go stale if a change to either is not followed by this call.
void FakeCircleService::recount(const QString &id)
{
    QJsonObject &c = circles[id];
    const QJsonArray list = c.value("members_list").toArray();
    int lit = 0;
    for (const QJsonValue &m : list)
        lit += m.toObject().value("lit").toBool() ? 1 : 0;
    c.insert("members", list.size());
    c.insert("lit", lit);
    c.insert("requests", requests.value(id).size());
}

bool FakeCircleService::isMember(const QString &circleId, const QString &userId) const
{
    for (const QJsonValue &m : circles.value(circleId).value("members_list").toArray())
        if (m.toObject().value("user_id").toString() == userId)
            return true;
    return false;
}

// The listing form of a circle: without the members, the invite code and the sparks. A role is
// present only if the user is a member, so its absence marks a circle seen from outside.
QJsonObject FakeCircleService::summary(const QString &id) const
{
    QJsonObject c = circles.value(id);
    c.remove("members_list");
    c.remove("invite_code");
    c.remove("sparks_left");
    c.remove("role");
    for (const QJsonValue &m : circles.value(id).value("members_list").toArray())
        if (m.toObject().value("user_id").toString() == myId)
            c.insert("role", m.toObject().value("role"));
    return c;
}

QJsonObject FakeCircleService::preview(const QString &id) const
{
    QJsonObject p = summary(id);
    QJsonArray faces;
    QString owner;
    for (const QJsonValue &v : circles.value(id).value("members_list").toArray()) {
        const QJsonObject m = v.toObject();
        // Faces carry no user id, so a preview shows who is there without identifying the
        // accounts.
        faces.append(QJsonObject{{"country", m.value("country")}, {"lit", m.value("lit")}, {"nickname", m.value("nickname")}});
        if (m.value("role") == "owner")
            owner = m.value("nickname").toString();
    }
    p.insert("faces", faces);
    p.insert("owner", owner);
    // The country count and the nightstand are fixed values that do not follow the member list.
    p.insert("countries", 2);
    p.insert("nightstand", QJsonArray{QJsonObject{{"title", "The Long Night"}, {"readers", 2}}});
    bool asked = false;
    for (const QJsonValue &r : requests.value(id))
        asked = asked || r.toObject().value("user_id").toString() == myId;
    // Membership outranks a request that is still open, so a user who has both is shown as
    // "member".
    p.insert("status", isMember(id, myId) ? "member" : asked ? "requested" : "none");
    return p;
}

FakeHttpReply FakeCircleService::answer(const FakeHttpRequest &request)
{
    QStringList parts;
    // Splitting before decoding keeps an encoded slash inside its segment.
    for (const QString &p : request.path.split('/', Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(p.toUtf8()));
    if (parts.isEmpty() || parts[0] != "circles")
        return FakeHttpReply::empty(404);
    const QByteArray &method = request.method;
    if (parts.size() == 1) {
        if (method == "GET") {
            QJsonArray mine;
            // Going through order gives the listing the sequence in which the circles were added.
            for (const QString &id : order)
                if (isMember(id, myId))
                    mine.append(summary(id));
            return FakeHttpReply::json(QJsonObject{{"circles", mine}, {"max", max}});
        }
        if (method == "POST") {
            const QJsonObject body = request.json().toObject();
            // The id follows from the number of circles: with two present, the new one is "c3".
            const QString id = QStringLiteral("c%1").arg(order.size() + 1);
            // The creator starts as the only member, owner and not lit. The fields set next
            // replace the defaults from addCircle.
            QJsonObject &c = addCircle(id, body.value("name").toString(), 1, 0, true, body.value("mode").toString());
            c.insert("about", body.value("about"));
            c.insert("max_members", body.value("max_members"));
            c.insert("lang", body.value("lang"));
            return FakeHttpReply::json(circles[id], 201);
        }
    }
    const QString second = parts.value(1);
    if (parts.size() == 2 && second == "discover" && method == "GET") {
        // Full decoding lets a search text with encoded characters match the plain circle name.
        const QString q = request.query.queryItemValue("q", QUrl::FullyDecoded);
        QJsonArray found;
        // Private circles are left out, an empty search finds all the others, and the match
        // ignores case. Circles the user already belongs to are listed as well.
        for (const QString &id : order)
            if (circles[id].value("mode") != "private" && (q.isEmpty() || circles[id].value("name").toString().contains(q, Qt::CaseInsensitive)))
                found.append(summary(id));
        return FakeHttpReply::json(QJsonObject{{"circles", found}});
    }
    if (parts.size() == 2 && second == "inbox" && method == "GET")
        return FakeHttpReply::json(inbox);
    if (parts.size() == 2 && second == "lines" && method == "PUT") {
        const QJsonObject body = request.json().toObject();
        // One line is posted to several circles at once. Only the user's own member entry changes,
        // and its line id is derived from the circle, such as "line-c1".
        for (const QJsonValue &cid : body.value("circle_ids").toArray()) {
            QJsonObject &c = circles[cid.toString()];
            QJsonArray list = c.value("members_list").toArray();
            for (int i = 0; i < list.size(); ++i) {
                QJsonObject m = list[i].toObject();
                if (m.value("user_id").toString() == myId) {
                    m.insert("line", body.value("text"));
                    m.insert("line_id", "line-" + cid.toString());
                    list[i] = m;
                }
            }
            c.insert("members_list", list);
        }
        return ok();
    }
    // Invite paths carry a code instead of a circle id, so they have to be resolved before the
    // lookup by id below.
    if (second == "invite" && parts.size() >= 3) {
        const QString id = invites.value(parts[2]);
        if (id.isEmpty())
            return refusal("not_found", 404);
        if (parts.size() == 3 && method == "GET")
            return FakeHttpReply::json(preview(id));
        if (parts.size() == 4 && parts[3] == "join" && method == "POST") {
            // Joining twice succeeds without adding a second entry. An invite lets the user in
            // whatever the mode and without looking at max_members.
            if (!isMember(id, myId)) {
                QJsonObject &c = circles[id];
                QJsonArray list = c.value("members_list").toArray();
                list.append(member(myId, myNickname, false, {{"me", true}}));
                c.insert("members_list", list);
                recount(id);
            }
            return ok();
        }
    }
    // circleAnswer indexes circles directly, which would create an entry for an unknown id, so
    // unknown ids stop here.
    if (!circles.contains(second))
        return refusal("not_found", 404);
    return circleAnswer(second, parts.mid(2), request);
}

// Handles the routes below one circle; rest holds the segments after its id. c refers to the
// stored circle while list is a copy, so a branch that edits list must insert it into c again.
FakeHttpReply FakeCircleService::circleAnswer(const QString &id, const QStringList &rest, const FakeHttpRequest &request)
{
    QJsonObject &c = circles[id];
    const QByteArray &method = request.method;
    const QJsonObject body = request.json().toObject();
    QJsonArray list = c.value("members_list").toArray();
    // Applies a change to the member with this id and writes the list back. An unknown id changes
    // nothing and raises no error. It does not call recount, so it suits only changes that leave
    // the member and lit counts alone.
    const auto withMember = [&](const QString &userId, const std::function<void(QJsonObject &)> &change) {
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject m = list[i].toObject();
            if (m.value("user_id").toString() == userId) {
                change(m);
                list[i] = m;
            }
        }
        c.insert("members_list", list);
    };
    if (rest.isEmpty()) {
        if (method == "GET") {
            // The full form keeps the members and the invite code. The role is worked out for the
            // user, and for an outsider inserting the undefined value leaves the key out.
            QJsonObject d = c;
            d.insert("role", summary(id).value("role"));
            return FakeHttpReply::json(d);
        }
        if (method == "PATCH") {
            // The request must carry all four fields: inserting an undefined value into a
            // QJsonObject removes the key, so an omitted field would vanish from the circle.
            for (const char *key : {"name", "about", "mode", "max_members"})
                c.insert(key, body.value(key));
            return FakeHttpReply::json(c);
        }
    }
    const QString what = rest.value(0);
    if (rest.size() == 1) {
        if (what == "preview" && method == "GET")
            return FakeHttpReply::json(preview(id));
        if (what == "join" && method == "POST") {
            // The size check comes before the mode, so a full circle takes neither members nor
            // requests.
            if (list.size() >= c.value("max_members").toInt())
                return refusal("circle_full");
            if (c.value("mode") == "open") {
                list.append(member(myId, myNickname, false, {{"me", true}}));
                c.insert("members_list", list);
                recount(id);
                return FakeHttpReply::json(QJsonObject{{"status", "member"}});
            }
            // In any mode other than "open" the user is only put on the request list and becomes a
            // member once the request is accepted.
            QJsonArray asks = requests.value(id);
            QJsonObject ask{{"user_id", myId}, {"nickname", myNickname}, {"circles", 1}};
            if (body.contains("note"))
                ask.insert("note", body.value("note"));
            asks.append(ask);
            requests[id] = asks;
            recount(id);
            return FakeHttpReply::json(QJsonObject{{"status", "requested"}});
        }
        if (what == "request" && method == "DELETE") {
            // Withdrawing filters out the user's own requests and succeeds even if there were
            // none.
            QJsonArray kept;
            for (const QJsonValue &r : requests.value(id))
                if (r.toObject().value("user_id").toString() != myId)
                    kept.append(r);
            requests[id] = kept;
            recount(id);
            return ok();
        }
        if (what == "requests" && method == "GET")
            return FakeHttpReply::json(QJsonObject{{"requests", requests.value(id)}});
        if (what == "leave" && method == "POST") {
            QJsonArray kept;
            for (const QJsonValue &m : list)
                if (m.toObject().value("user_id").toString() != myId)
                    kept.append(m);
            // The circle itself remains, so after leaving it can still turn up in discover but no
            // longer in the user's own list.
            c.insert("members_list", kept);
            recount(id);
            return ok();
        }
        if (what == "invite" && method == "POST") {
            const QString code = QStringLiteral("new-%1").arg(invites.size());
            invites.remove(c.value("invite_code").toString());
            invites[code] = id;
            c.insert("invite_code", code);
            return FakeHttpReply::json(QJsonObject{{"invite_code", code}});
        }
        if (what == "me" && method == "PUT") {
            // The setting is kept on the circle and not in the user's member entry, since there is
            // just one user to keep it for.
            c.insert("show_title", body.value("show_title"));
            return ok();
        }
    }
    const QString userId = rest.value(1);
    if (rest.size() >= 2) {
        // Settles the requests of one user and keeps the others. Accepting adds a member who is
        // not lit, under the nickname given in the request; without a true "accept" the request is
        // simply dropped.
        if (what == "requests" && method == "POST") {
            QJsonArray kept;
            for (const QJsonValue &r : requests.value(id)) {
                const QJsonObject o = r.toObject();
                if (o.value("user_id").toString() != userId)
                    kept.append(r);
                else if (body.value("accept").toBool())
                    list.append(member(userId, o.value("nickname").toString(), false));
            }
            requests[id] = kept;
            c.insert("members_list", list);
            recount(id);
            return ok();
        }
        if (what == "spark" && method == "POST") {
            const int left = c.value("sparks_left").toInt();
            // An empty budget refuses before anything changes. The budget belongs to the circle,
            // so sparks given in one do not reduce those of another.
            if (left <= 0)
                return refusal("no_sparks_left");
            c.insert("sparks_left", left - 1);
            withMember(userId, [](QJsonObject &m) { m.insert("sparked", true); });
            return FakeHttpReply::json(QJsonObject{{"sparks_left", left - 1}});
        }
        if (what == "react" && method == "PUT") {
            // Takes back the earlier reaction before counting the new one. With moon 2, one of
            // them the user's, choosing star gives moon 1 and star 1; choosing moon again leaves
            // 2.
            withMember(userId, [&](QJsonObject &m) {
                const QString before = m.value("my_reaction").toString();
                QJsonObject counts = m.value("reactions").toObject();
                if (!before.isEmpty())
                    counts.insert(before, counts.value(before).toInt() - 1);
                const QJsonValue word = body.value("word");
                // A word that is not a string, such as null, only withdraws the earlier reaction.
                if (word.isString())
                    counts.insert(word.toString(), counts.value(word.toString()).toInt() + 1);
                // Words that drop to zero disappear from the counts. keys() returns a separate
                // list, so removing during the loop is allowed.
                for (const QString &k : counts.keys())
                    if (counts.value(k).toInt() <= 0)
                        counts.remove(k);
                m.insert("reactions", counts);
                m.insert("my_reaction", word);
            });
            return ok();
        }
        if (what == "members" && rest.value(2) == "remove" && method == "POST") {
            QJsonArray kept;
            for (const QJsonValue &m : list)
                if (m.toObject().value("user_id").toString() != userId)
                    kept.append(m);
            // Unlike a role change, a removal alters the member count and perhaps the lit count,
            // hence the recount.
            c.insert("members_list", kept);
            recount(id);
            return ok();
        }
        if (what == "members" && rest.value(2) == "role" && method == "POST") {
            withMember(userId, [&](QJsonObject &m) { m.insert("role", body.value("role")); });
            return ok();
        }
        // The segment after "lines" is matched against user_id, not line_id. Both line members go
        // together, so no id is left without its text.
        if (what == "lines" && rest.value(2) == "remove" && method == "POST") {
            withMember(userId, [](QJsonObject &m) {
                m.remove("line");
                m.remove("line_id");
            });
            return ok();
        }
    }
    return FakeHttpReply::empty(404);
}
