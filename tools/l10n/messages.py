"""The catalogue's message notation: a subset of ICU MessageFormat.

    text            literal text; a single ' is literal unless it precedes { } # |, '' is one apostrophe
    {name}          an argument: an int as plain digits, a String unchanged, an Object by its text form
    {name, number}  an int in the grouped decimal pattern of the catalogue's locale
    {name, plural, zero {...} one {...} two {...} few {...} many {...} other {...}}
                    a plural on the int argument `name`; zero/one/two are chosen for exactly 0/1/2 when the
                    message has them, otherwise the CLDR category of the catalogue's language; a category the
                    message lacks takes `other`. A form =1 {...} serves exactly 1 alone (before one), where the one category's
                    other counts (Russian 21, 31, ...) need a wording of their own. Inside a form, an unquoted # is the count as plain digits.

A parsed message is a list of nodes: ("text", str), ("arg", name), ("number", name), ("plural", name, {form: nodes}).
"""

PLURAL_FORMS = ("zero", "one", "two", "few", "many", "other", "=1")
_SYNTAX = "{}#|"


class MessageError(ValueError):
    pass


def parse(message):
    nodes, pos = _parse_nodes(message, 0, in_plural=False, depth=0)
    if pos != len(message):
        raise MessageError("unbalanced '}' at %d" % pos)
    return nodes


def _parse_nodes(s, pos, in_plural, depth):
    nodes = []
    text = []

    def flush():
        if text:
            nodes.append(("text", "".join(text)))
            text.clear()

    while pos < len(s):
        c = s[pos]
        if c == "'":
            if pos + 1 < len(s) and s[pos + 1] == "'":
                text.append("'")
                pos += 2
            elif pos + 1 < len(s) and s[pos + 1] in _SYNTAX:
                end = pos + 1
                quoted = []
                while True:
                    if end >= len(s):
                        raise MessageError("unterminated quote")
                    if s[end] == "'":
                        if end + 1 < len(s) and s[end + 1] == "'":
                            quoted.append("'")
                            end += 2
                            continue
                        break
                    quoted.append(s[end])
                    end += 1
                text.append("".join(quoted))
                pos = end + 1
            else:
                text.append("'")
                pos += 1
        elif c == "{":
            flush()
            node, pos = _parse_argument(s, pos + 1, depth)
            nodes.append(node)
        elif c == "}":
            if depth == 0:
                raise MessageError("unbalanced '}' at %d" % pos)
            break
        elif c == "#" and in_plural:
            flush()
            nodes.append(("count",))
            pos += 1
        else:
            text.append(c)
            pos += 1
    flush()
    return nodes, pos


def _skip_ws(s, pos):
    while pos < len(s) and s[pos] in " \t\n":
        pos += 1
    return pos


def _word(s, pos):
    start = pos
    while pos < len(s) and (s[pos].isalnum() or s[pos] == "_" or (pos == start and s[pos] == "=")):
        pos += 1
    if start == pos:
        raise MessageError("expected a name at %d" % pos)
    return s[start:pos], pos


def _parse_argument(s, pos, depth):
    pos = _skip_ws(s, pos)
    name, pos = _word(s, pos)
    pos = _skip_ws(s, pos)
    if pos < len(s) and s[pos] == "}":
        return ("arg", name), pos + 1
    if pos >= len(s) or s[pos] != ",":
        raise MessageError("expected ',' or '}' after %s" % name)
    pos = _skip_ws(s, pos + 1)
    kind, pos = _word(s, pos)
    pos = _skip_ws(s, pos)
    if kind == "number":
        if pos >= len(s) or s[pos] != "}":
            raise MessageError("number takes no style here (%s)" % name)
        return ("number", name), pos + 1
    if kind != "plural":
        raise MessageError("unsupported argument kind %r" % kind)
    if pos >= len(s) or s[pos] != ",":
        raise MessageError("expected ',' after plural")
    pos += 1
    forms = {}
    while True:
        pos = _skip_ws(s, pos)
        if pos < len(s) and s[pos] == "}":
            pos += 1
            break
        form, pos = _word(s, pos)
        if form not in PLURAL_FORMS:
            raise MessageError("unknown plural form %r" % form)
        if form in forms:
            raise MessageError("plural form %r twice" % form)
        pos = _skip_ws(s, pos)
        if pos >= len(s) or s[pos] != "{":
            raise MessageError("expected '{' after %s" % form)
        body, pos = _parse_nodes(s, pos + 1, in_plural=True, depth=depth + 1)
        if pos >= len(s) or s[pos] != "}":
            raise MessageError("unterminated plural form %r" % form)
        pos += 1
        forms[form] = body
    if "other" not in forms:
        raise MessageError("plural on %s has no 'other' form" % name)
    return ("plural", name, forms), pos


def walk(nodes):
    """Every node, depth first."""
    for node in nodes:
        yield node
        if node[0] == "plural":
            for body in node[2].values():
                yield from walk(body)


def used_arguments(nodes):
    names = set()
    for node in walk(nodes):
        if node[0] in ("arg", "number", "plural"):
            names.add(node[1])
    return names


def plural_forms(nodes):
    """{argument: set of forms} of every plural in the message."""
    result = {}
    for node in walk(nodes):
        if node[0] == "plural":
            result.setdefault(node[1], set()).update(node[2].keys())
    return result


def check(nodes, args):
    """Problems of a parsed message against the key's declared arguments [(name, kind)]."""
    kinds = dict(args)
    problems = []
    for node in walk(nodes):
        if node[0] in ("arg", "number", "plural") and node[1] not in kinds:
            problems.append("unknown argument {%s}" % node[1])
        elif node[0] in ("number", "plural") and kinds[node[1]] != "int":
            problems.append("{%s} is %s, %s needs an int" % (node[1], kinds[node[1]], node[0]))
    return problems


def plural_category(language, n):
    """The CLDR plural category of the whole number n in one of the catalogue's languages."""
    n = abs(n)
    if language in ("en", "de"):
        return "one" if n == 1 else "other"
    if language in ("es", "fr", "pt"):
        if n == 1 or (n == 0 and language != "es"):
            return "one"
        return "many" if n != 0 and n % 1000000 == 0 else "other"
    if language == "ru":
        if n % 10 == 1 and n % 100 != 11:
            return "one"
        if 2 <= n % 10 <= 4 and not 12 <= n % 100 <= 14:
            return "few"
        return "many"
    return "other"


def choose_form(language, forms, n):
    """The form a plural shows for n: exact 0, 1 and 2 first, then the category, then other."""
    if n is None:
        return forms["other"]
    if n == 1 and "=1" in forms:
        return forms["=1"]
    exact = {0: "zero", 1: "one", 2: "two"}.get(n)
    if exact in forms:
        return forms[exact]
    return forms.get(plural_category(language, n), forms["other"])


def render(nodes, language, args, all_other=False, _count=None):
    """The text of a parsed message for args {name: value}: an int as plain digits, a grouped number marked as
    "#<digits>#" (its separators are the formatter's business). With all_other every plural takes its other form,
    the only way to reach an other form that no whole number selects (Russian)."""
    out = []
    for node in nodes:
        kind = node[0]
        if kind == "text":
            out.append(node[1])
        elif kind == "arg":
            out.append(str(args[node[1]]))
        elif kind == "number":
            out.append("#%s#" % args[node[1]])
        elif kind == "count":
            out.append(str(_count))
        elif kind == "plural":
            n = args[node[1]]
            body = node[2]["other"] if all_other else choose_form(language, node[2], n)
            out.append(render(body, language, args, all_other, n))
    return "".join(out)
