/*
 * Builds the upload page as one string out of three constant blocks (style, icon, script) and the
 * translated texts. Texts reach the page by two routes: those in the markup pass through
 * htmlEscape, while the status words go into a JSON object that the script reads as S. The script
 * then runs the uploads in the browser, looking up S by the status names used on both sides. Ids
 * and class names tie the markup, kStyle and kScript together, so a rename has to be made in each
 * of them.
 */
#include "features/book_servers/domain/wifi_transfer_page.h"

#include "core/config/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>

// Goes through the text once, character by character, so the "&" of an entity just written is
// never escaped again, as it could be with a chain of replacements. Characters outside the six
// cases are copied as they are, including both halves of a surrogate pair. Escaping both kinds of
// quote makes the result fit for attribute values, which buildWifiTransferPage needs for the lang
// attribute.
QString htmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '/': out += QLatin1String("&#47;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Some of these rules have no matching element in the markup: card, row, name, status, bar and
// fill are created by kScript, and "over" is set on the drop area while a file is dragged. kScript
// also refers to --ok and --bad by name when it colours a final status. The accent appears a
// second time as rgba(212,165,116), the decimal form of #D4A574, because the translucent tints
// need an alpha value.
const char kStyle[] = R"CSS(
:root{--bg:#0E0E10;--raised:#17171A;--text:#EDEAE3;--muted:rgba(237,234,227,.62);--accent:#D4A574;--ok:#7FB77E;--bad:#C97B6B}
*{box-sizing:border-box}
html,body{margin:0;background:var(--bg);color:var(--text);font:15px/1.5 system-ui,-apple-system,"Segoe UI",sans-serif}
main{max-width:1040px;margin:0 auto;padding:48px 24px;display:flex;flex-wrap:wrap;gap:48px}
.left{flex:1 1 520px;min-width:0}
.right{flex:1 1 300px;min-width:0}
.mono{font-family:ui-monospace,"SFMono-Regular",Menlo,monospace;font-size:11px}
.brand{display:flex;align-items:center;gap:10px;color:var(--muted);text-transform:uppercase;letter-spacing:.12em}
.seal{width:26px;height:26px;border-radius:50%;background:var(--accent);color:#141413;display:flex;align-items:center;justify-content:center;font:italic 15px Georgia,serif}
h1{font:400 42px/1.1 Georgia,"Times New Roman",serif;margin:24px 0 32px}
h1 em{color:var(--muted)}
#drop{min-height:320px;border:1.5px dashed rgba(212,165,116,.45);border-radius:18px;background:rgba(212,165,116,.05);display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;padding:24px;text-align:center}
#drop.over{background:rgba(212,165,116,.14)}
.choose{background:var(--accent);color:#141413;border-radius:12px;padding:10px 18px;font-weight:600;cursor:pointer}
.choose input{position:absolute;width:1px;height:1px;opacity:0;overflow:hidden}
.formats{color:var(--muted)}
.head{color:var(--muted);text-transform:uppercase;letter-spacing:.12em;margin:8px 0 16px}
#list{display:flex;flex-direction:column;gap:10px}
.card{background:var(--raised);border-radius:12px;padding:12px 14px}
.row{display:flex;gap:12px;align-items:baseline}
.name{flex:1;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.status{color:var(--muted);white-space:nowrap}
.bar{height:2px;background:rgba(237,234,227,.08);margin-top:10px;border-radius:1px;overflow:hidden}
.fill{height:100%;width:0;background:var(--accent)}
.footer{color:var(--muted);font-size:12.5px;margin-top:24px}
)CSS";

// The stroke repeats the accent colour of kStyle as a literal, so a new accent has to be entered
// here too. The drawing is decoration and is hidden from screen readers.
const char kIcon[] =
    R"SVG(<svg aria-hidden="true" width="40" height="40" viewBox="0 0 24 24" fill="none" stroke="#D4A574" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 15V3"/><path d="M7 8l5-5 5 5"/><path d="M4 14v5a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-5"/></svg>)SVG";

// add() makes a card and queues the file; next() sends one file and calls itself when the request
// ends, whatever the outcome. Status 200 only means the file arrived: the card goes to "importing"
// and poll() asks for the state every 1.5 seconds. 413 becomes "skipped", other answers "failed",
// a broken connection "lost". setStatus marks a card done for done, duplicate, failed, skipped and
// lost; polling stops once each card is done and nothing is queued or being sent. A status missing
// from S is shown as its raw name.
const char kScript[] = R"JS(
var base = location.pathname.replace(/\/$/, '');
var list = document.getElementById('list');
var cards = {};
var queue = [];
var sending = false;
var timer = null;
function card(id, name) {
  var c = document.createElement('div'); c.className = 'card';
  var row = document.createElement('div'); row.className = 'row';
  var n = document.createElement('span'); n.className = 'name'; n.textContent = name;
  var s = document.createElement('span'); s.className = 'status mono'; s.textContent = S.sending;
  var bar = document.createElement('div'); bar.className = 'bar';
  var fill = document.createElement('div'); fill.className = 'fill';
  bar.appendChild(fill); row.appendChild(n); row.appendChild(s); c.appendChild(row); c.appendChild(bar);
  list.insertBefore(c, list.firstChild);
  cards[id] = {status: s, fill: fill, done: false};
}
function setStatus(id, status) {
  var c = cards[id];
  if (!c) return;
  c.status.textContent = S[status] || status;
  var colour = (status === 'done' || status === 'duplicate') ? 'var(--ok)'
    : (status === 'failed' || status === 'skipped' || status === 'lost') ? 'var(--bad)' : null;
  c.status.style.color = colour || '';
  if (colour) { c.done = true; c.fill.style.width = '100%'; c.fill.style.background = colour; }
}
function unfinished() { for (var id in cards) if (!cards[id].done) return true; return false; }
function poll() {
  if (timer) return;
  timer = setInterval(function () {
    var x = new XMLHttpRequest();
    x.open('GET', base + '/state');
    x.onload = function () {
      var entries;
      try { entries = JSON.parse(x.responseText); } catch (e) { return; }
      if (!Array.isArray(entries)) return;
      entries.forEach(function (u) { if (u.status !== 'receiving') setStatus(u.id, u.status); });
      if (!unfinished() && !sending && queue.length === 0) { clearInterval(timer); timer = null; }
    };
    x.onerror = function () {
      for (var id in cards) if (!cards[id].done) setStatus(id, 'lost');
      clearInterval(timer); timer = null;
    };
    x.send();
  }, 1500);
}
function next() {
  if (sending || queue.length === 0) return;
  sending = true;
  var item = queue.shift();
  var x = new XMLHttpRequest();
  x.open('PUT', base + '/upload?id=' + item.id + '&name=' + encodeURIComponent(item.file.name));
  x.upload.onprogress = function (e) {
    if (!e.lengthComputable || !cards[item.id]) return;
    var p = Math.round(e.loaded / e.total * 100) + '%';
    cards[item.id].fill.style.width = p; cards[item.id].status.textContent = p;
  };
  x.onload = function () {
    if (x.status === 200) { setStatus(item.id, 'importing'); poll(); }
    else setStatus(item.id, x.status === 413 ? 'skipped' : 'failed');
    sending = false; next();
  };
  x.onerror = function () { setStatus(item.id, 'lost'); sending = false; next(); };
  x.send(item.file);
}
function add(file) {
  var id = Math.random().toString(36).slice(2, 10);
  card(id, file.name);
  queue.push({id: id, file: file});
  next();
}
var drop = document.getElementById('drop');
['dragenter', 'dragover'].forEach(function (t) {
  document.addEventListener(t, function (e) { e.preventDefault(); drop.classList.add('over'); });
});
document.addEventListener('dragleave', function () { drop.classList.remove('over'); });
document.addEventListener('drop', function (e) {
  e.preventDefault(); drop.classList.remove('over');
  var files = e.dataTransfer ? e.dataTransfer.files : [];
  for (var i = 0; i < files.length; i++) add(files[i]);
});
var pick = document.getElementById('pick');
pick.addEventListener('change', function () {
  for (var i = 0; i < pick.files.length; i++) add(pick.files[i]);
  pick.value = '';
});
)JS";

}  // namespace

// Puts the page together in document order: head with style, left section with the drop area and
// file picker, right section with the empty list, then the script. The list starts empty because
// kScript adds a card for each file, newest on top.
QString buildWifiTransferPage(const WifiTransferPageStrings &s)
{
    // The keys are the status names kScript passes to setStatus, so they must match it letter for
    // letter; only the values are translated. "receiving" needs no text, since the script skips
    // entries in that state.
    QJsonObject statuses;
    statuses.insert(QStringLiteral("sending"), s.sending);
    statuses.insert(QStringLiteral("importing"), s.importing);
    statuses.insert(QStringLiteral("done"), s.done);
    statuses.insert(QStringLiteral("duplicate"), s.duplicate);
    statuses.insert(QStringLiteral("failed"), s.failed);
    statuses.insert(QStringLiteral("skipped"), s.skipped);
    statuses.insert(QStringLiteral("lost"), s.lost);
    // JSON inside a script element: "<" written as an escape, so no text can close the element.
    static const QStringList order{QStringLiteral("sending"), QStringLiteral("importing"), QStringLiteral("done"),
                                   QStringLiteral("duplicate"), QStringLiteral("failed"), QStringLiteral("skipped"),
                                   QStringLiteral("lost")};
    // QJsonObject keeps its keys sorted by name, so the wanted order is handed over separately. A
    // status added to the object belongs in that list as well.
    QString map = QString::fromUtf8(OrderedJson::write(statuses, order));
    map.replace(QLatin1Char('<'), QLatin1String("\\u003c"));

    QString html;
    html += QStringLiteral("<!DOCTYPE html><html lang=\"") + htmlEscape(s.lang) + QStringLiteral("\"><head><meta charset=\"utf-8\">")
          + QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>") + htmlEscape(s.eyebrow)
          + QStringLiteral("</title><style>") + QString::fromUtf8(kStyle) + QStringLiteral("</style></head><body><main>");
    html += QStringLiteral("<section class=\"left\"><div class=\"brand mono\"><span class=\"seal\" aria-hidden=\"true\">V</span>")
          + htmlEscape(s.eyebrow) + QStringLiteral("</div><h1>") + htmlEscape(s.title) + QStringLiteral("<br><em>")
          + htmlEscape(s.titleItalic) + QStringLiteral("</em></h1><div id=\"drop\">") + QString::fromUtf8(kIcon)
          + QStringLiteral("<div>") + htmlEscape(s.dropHint) + QStringLiteral("</div><label class=\"choose\">")
          + htmlEscape(s.choose) + QStringLiteral("<input id=\"pick\" type=\"file\" multiple></label><div class=\"formats mono\">")
          + htmlEscape(s.formats) + QStringLiteral("</div></div></section>");
    html += QStringLiteral("<section class=\"right\"><div class=\"head mono\">") + htmlEscape(s.session)
          + QStringLiteral("</div><div id=\"list\"></div><p class=\"footer\">") + htmlEscape(s.footer)
          + QStringLiteral("</p></section></main>");
    // The script comes after the markup because it looks up list, drop and pick as soon as it
    // runs; placed earlier it would find null. S has to be declared ahead of kScript, which uses
    // it freely, and the enclosing function keeps names such as next, base and queue from becoming
    // globals of the page.
    html += QStringLiteral("<script>(function(){var S=") + map + QStringLiteral(";") + QString::fromUtf8(kScript)
          + QStringLiteral("})();</script></body></html>");
    return html;
}
