#!/usr/bin/env python3
"""The catalogue's data check and generator refuse what they must refuse."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = os.path.join(ROOT, "tools", "l10n")
sys.path.insert(0, TOOLS)
import messages  # noqa: E402

KEYS = {
    "commonOk": [],
    "booksCount": [["count", "int"]],
    "greeting": [["name", "String"], ["count", "int"]],
}
ENGLISH = {
    "commonOk": "OK",
    "booksCount": "{count, plural, zero {No books} one {1 book} other {{count} books}}",
    "greeting": "Hi {name}, {count} new",
}
GERMAN = {
    "commonOk": "OK",
    "booksCount": "{count, plural, zero {Keine Bücher} one {1 Buch} other {{count} Bücher}}",
    "greeting": "Hallo {name}, {count} neu",
}


def run_check(de, es=None, *flags, given=None, more=None):
    with tempfile.TemporaryDirectory() as data:
        tables = [("keys", KEYS), ("en", ENGLISH), ("de", de), ("es", es if es is not None else GERMAN)]
        for name, table in tables + list((more or {}).items()):
            with open(os.path.join(data, name + ".json"), "w", encoding="utf-8") as f:
                json.dump(table, f, ensure_ascii=False)
        if given is not None:
            with open(os.path.join(data, "given.json"), "w", encoding="utf-8") as f:
                json.dump(given, f, ensure_ascii=False)
            flags = flags + ("--given", os.path.join(data, "given.json"))
        result = subprocess.run([sys.executable, os.path.join(TOOLS, "check_data.py"), "--data", data, *flags],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckDataTest(unittest.TestCase):
    def test_complete_data_passes(self):
        code, out = run_check(GERMAN, GERMAN, "--require-complete")
        self.assertEqual(code, 0, out)

    def test_missing_key_fails_only_when_completeness_is_required(self):
        partial = {k: v for k, v in GERMAN.items() if k != "commonOk"}
        code, out = run_check(partial)
        self.assertEqual(code, 0, out)
        self.assertIn("de: 1 of 3 keys have no text yet", out)
        code, out = run_check(partial, None, "--require-complete")
        self.assertEqual(code, 1, out)

    def test_left_out_placeholder_fails(self):
        code, out = run_check(dict(GERMAN, greeting="Hallo, {count} neu"))
        self.assertEqual(code, 1)
        self.assertIn("de: greeting leaves out {name}", out)

    def test_missing_plural_or_form_fails(self):
        code, out = run_check(dict(GERMAN, booksCount="{count} Bücher"))
        self.assertEqual(code, 1)
        self.assertIn("has no plural on {count}", out)
        code, out = run_check(dict(GERMAN, booksCount="{count, plural, one {1 Buch} other {{count} Bücher}}"))
        self.assertEqual(code, 1)
        self.assertIn("plural on {count} lacks zero", out)

    def test_plural_lacking_a_category_its_language_needs_fails(self):
        # Russian counts fall into one (1, 21), few (2-4, 22) and many (5, 11, 25): a text without few and many
        # would show "21 книг" or "5 книги" through the form meant for another.
        russian = {"commonOk": "ОК", "greeting": "Привет, {name}: {count} новых"}
        cases = [
            ("{count, plural, zero {Нет книг} one {{count} книга} other {{count} книг}}", "lacks few, many"),
            ("{count, plural, zero {Нет книг} one {{count} книга} few {{count} книги} other {{count} книг}}",
             "lacks many"),
            ("{count, plural, zero {Нет книг} one {{count} книга} few {{count} книги} many {{count} книг}"
             " other {{count} книги}}", None),
        ]
        for text, fault in cases:
            with self.subTest(text=text):
                code, out = run_check(GERMAN, None, more={"ru": dict(russian, booksCount=text)})
                if fault:
                    self.assertEqual(code, 1, out)
                    self.assertIn("ru: booksCount plural on {count} %s, which ru needs" % fault, out)
                else:
                    self.assertEqual(code, 0, out)

    def test_fixed_one_in_a_one_form_that_also_serves_zero_fails(self):
        # French "one" holds 0 as well as 1: "1 livre" would be shown when there are none.
        french = {"commonOk": "OK", "greeting": "Salut {name}, {count} nouveaux"}
        fault = "fr: booksCount one form on {count} writes a fixed 1, which fr also shows for 0"
        cases = [
            ("{count, plural, one {1 livre} other {{count} livres}}", True),
            ("{count, plural, one {{count} livre} other {{count} livres}}", False),
            ("{count, plural, zero {Aucun livre} one {1 livre} other {{count} livres}}", False),
        ]
        for text, faulty in cases:
            with self.subTest(text=text):
                code, out = run_check(GERMAN, None, more={"fr": dict(french, booksCount=text)})
                (self.assertIn if faulty else self.assertNotIn)(fault, out)
        # German "one" is 1 alone, so its fixed 1 is right
        code, out = run_check(GERMAN)
        self.assertEqual(code, 0, out)

    def test_unknown_argument_and_bad_syntax_fail(self):
        code, out = run_check(dict(GERMAN, commonOk="OK {who}"))
        self.assertEqual(code, 1)
        self.assertIn("unknown argument {who}", out)
        code, out = run_check(dict(GERMAN, commonOk="OK {"))
        self.assertEqual(code, 1)

    def test_a_text_breaking_its_languages_writing_rules_fails(self):
        cases = [
            ("ja", "この小説を追加して、他の作品を探す", "novel and work in one text"),
            ("ja", "第1話 · 次の章", "web-novel and companion chapter counters in one text"),
            ("ja", "本当ですか?", "a half-width question mark"),
            ("ja", "『タイトル』", "double corner brackets"),
            ("ja", "読み込み中...", "three full stops for an ellipsis"),
            ("fr", "Lire “Dune”", "curly double quotation marks"),
            ("fr", "L'histoire d’un livre", "two kinds of apostrophe"),
            ("id", "Pustakamu dan perpustakaan", "both renderings of library"),
            ("id", "Buku kamu'", "an apostrophe"),
        ]
        for language, text, what in cases:
            with self.subTest(what):
                code, out = run_check(GERMAN, more={language: dict(GERMAN, commonOk=text)})
                self.assertEqual(code, 1, out)
                self.assertIn("%s: commonOk " % language, out)
        # the same words where the rule allows them
        for language, text in [("ja", "会話の話者を判定します。1章につき1回"), ("ja", "小説を追加"),
                               ("fr", "L'histoire jusqu'ici"), ("id", "Pustakamu")]:
            with self.subTest(text):
                code, out = run_check(GERMAN, more={language: dict(GERMAN, commonOk=text)})
                self.assertEqual(code, 0, out)


class GivenTextsTest(unittest.TestCase):
    """Texts fixed word for word must be in the data exactly; the same text in another notation still agrees."""

    def given(self, texts, exceptions=()):
        return {"texts": {"de": texts}, "exceptions": [dict(language="de", key=k, why="test") for k in exceptions]}

    def test_equal_texts_pass_whatever_their_notation(self):
        # the data's plural names its count by # and adds a form no count of the fixture's forms reaches differently
        de = dict(GERMAN, booksCount="{count, plural, zero {Keine Bücher} one {1 Buch} other {# Bücher}}")
        code, out = run_check(de, given=self.given({"booksCount": GERMAN["booksCount"],
                                                    "greeting": "Hallo {name}, {count} neu"}))
        self.assertEqual(code, 0, out)

    def test_any_difference_fails(self):
        cases = [
            ("commonOk", "Ok", "a letter's case"),
            ("greeting", "Hallo {name}, {count} neu.", "a closing stop"),
            ("greeting", "Hallo  {name}, {count} neu", "a second blank"),
            ("booksCount", "{count, plural, zero {Keine Bücher} one {Ein Buch} other {{count} Bücher}}", "one form"),
            ("booksCount", "{count, plural, one {1 Buch} other {{count} Bücher}}", "a zero form the data adds"),
        ]
        for key, text, what in cases:
            with self.subTest(what):
                code, out = run_check(GERMAN, given=self.given({key: text}))
                self.assertEqual(code, 1, out)
                self.assertIn("de: %s differs from its given text" % key, out)

    def test_russian_other_form_is_compared_although_no_whole_number_reaches_it(self):
        keys = {"n": [["count", "int"]]}
        english = {"n": "{count, plural, one {1 x} other {{count} x}}"}
        forms = "one {{count} глава} few {{count} главы} many {{count} глав} other {{count} %s}"
        with tempfile.TemporaryDirectory() as data:
            for name, table in (("keys", keys), ("en", english), ("ru", {"n": "{count, plural, %s}" % forms % "главы"})):
                with open(os.path.join(data, name + ".json"), "w", encoding="utf-8") as f:
                    json.dump(table, f, ensure_ascii=False)
            with open(os.path.join(data, "given.json"), "w", encoding="utf-8") as f:
                json.dump({"texts": {"ru": {"n": "{count, plural, %s}" % forms % "глав"}}}, f, ensure_ascii=False)
            result = subprocess.run([sys.executable, os.path.join(TOOLS, "check_data.py"), "--data", data,
                                     "--given", os.path.join(data, "given.json")], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("ru: n differs", result.stdout)

    def test_an_exception_keeps_the_data_and_must_name_a_given_text(self):
        code, out = run_check(GERMAN, given=self.given({"commonOk": "Ok"}, exceptions=["commonOk"]))
        self.assertEqual(code, 0, out)
        code, out = run_check(GERMAN, given=self.given({}, exceptions=["commonOk"]))
        self.assertEqual(code, 1, out)
        self.assertIn("the exception for de commonOk names no given text", out)

    def test_a_given_text_for_an_unknown_key_fails(self):
        code, out = run_check(GERMAN, given=self.given({"commonOkay": "OK"}))
        self.assertEqual(code, 1, out)
        self.assertIn("de commonOkay is not a key", out)


class MessageNotationTest(unittest.TestCase):
    def test_quotes_and_plural_count(self):
        self.assertEqual(messages.parse("It's '{'x'}' '#'"), [("text", "It's {x} #")])
        nodes = messages.parse("{n, plural, one {# item} other {{n} items}}")
        self.assertEqual(nodes[0][2]["one"], [("count",), ("text", " item")])

    def test_plural_needs_other(self):
        with self.assertRaises(messages.MessageError):
            messages.parse("{n, plural, one {x}}")


class GeneratedCodeTest(unittest.TestCase):
    def generate(self, tables):
        with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as out:
            for name, table in tables.items():
                with open(os.path.join(data, name + ".json"), "w", encoding="utf-8") as f:
                    json.dump(table, f, ensure_ascii=False)
            result = subprocess.run([sys.executable, os.path.join(TOOLS, "gen_l10n.py"), "--data", data, "--out", out],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            files = {}
            for folder, _, names in os.walk(out):
                for name in names:
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        files[os.path.relpath(os.path.join(folder, name), out)] = f.read()
            return files

    def test_a_data_file_is_all_a_new_language_needs(self):
        files = self.generate({"keys": KEYS, "en": ENGLISH, "fr": dict(GERMAN, commonOk="D'accord")})
        self.assertEqual(sorted(n for n in files if n.startswith("catalogue_")),
                         ["catalogue_en.cpp", "catalogue_fr.cpp", "catalogue_index.cpp"])
        self.assertIn('{QStringLiteral("en"), QStringLiteral("fr")}', files["catalogue_index.cpp"])
        self.assertIn('u"D\'accord"', files["catalogue_fr.cpp"])
        # keys split by their leading word, typed by their declared arguments, numbered in sorted order
        self.assertEqual(sorted(n for n in files if n.startswith("keys")),
                         ["keys.h", os.path.join("keys", "books.h"), os.path.join("keys", "common.h"),
                          os.path.join("keys", "greeting.h")])
        self.assertIn("inline constexpr L10nKey<qint64> booksCount{0};", files[os.path.join("keys", "books.h")])
        self.assertIn("inline constexpr L10nKey<const QString &, qint64> greeting{2}; // (name, count)",
                      files[os.path.join("keys", "greeting.h")])

    def test_pieces_are_stored_once_and_control_characters_escaped(self):
        english = dict(ENGLISH, commonOk="Hi {name}", greeting="Hi {name}\x01, {count} new")
        files = self.generate({"keys": dict(KEYS, commonOk=[["name", "String"]]), "en": english})
        pool = files["catalogue_en.cpp"]
        self.assertEqual(pool.count('u"Hi "'), 1)
        self.assertIn('u"\\x01" u", "', pool)

    def test_committed_code_is_current(self):
        result = subprocess.run([sys.executable, os.path.join(TOOLS, "gen_l10n.py"), "--check"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


class CheckQmlTest(unittest.TestCase):
    def test_names_argument_counts_and_old_reads(self):
        sys.path.insert(0, TOOLS)
        import check_qml  # noqa: E402
        keys = dict(KEYS)
        good = 'Text { text: AppLocalizations.of.tr("greeting", f(a, b), [1, 2].length) + AppLocalizations.localeName }'
        self.assertEqual(check_qml.check_text("A.qml", good, keys), [])
        bad = "\n".join(['Text { text: AppLocalizations.of.tr("commonOkay") }',
                         'Text { text: AppLocalizations.of.tr("booksCount", 1, 2) }',
                         'Text { text: AppLocalizations.of.tr("booksCount", ")") }',
                         "Text { text: AppLocalizations.commonOk }",
                         "Text { text: AppLocalizations.of.booksCount(2) }"])
        self.assertEqual(check_qml.check_text("B.qml", bad, keys),
                         ["B.qml:4: read texts through AppLocalizations.of.tr(\"key\", ...), not AppLocalizations.commonOk",
                          "B.qml:5: read texts through AppLocalizations.of.tr(\"key\", ...), not AppLocalizations.of.booksCount",
                          "B.qml:1: commonOkay is not a key of keys.json",
                          "B.qml:2: booksCount takes 1 argument(s), not 2"])


if __name__ == "__main__":
    unittest.main()
