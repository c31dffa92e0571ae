#!/usr/bin/env python3
"""Checks of the table generator that the committed declarations do not reach: refused declarations, SQL literals,
composite keys and which columns are required. Run by tools/check_tablegen.sh."""

import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tablegen  # noqa: E402


def table(columns, **extra):
    raw = {"table": "things", "rowClass": "ThingLocal", "columns": columns}
    raw.update(extra)
    return raw


class Declarations(unittest.TestCase):
    def test_bad_declarations_are_refused_with_a_reason(self):
        cases = [
            ("unknown kind", table([{"name": "a", "kind": "blob"}]), "unknown kind"),
            ("camel-case column", table([{"name": "fooBar", "kind": "text"}]), "lower snake case"),
            ("unknown key", table([{"name": "a", "kind": "text", "size": 3}]), "unknown keys"),
            ("keyword member", table([{"name": "default", "kind": "text"}]), "taken"),
            ("member hiding a method", table([{"name": "to_json", "kind": "text"}]), "taken"),
            ("boolean default not a boolean", table([{"name": "a", "kind": "boolean", "default": 1}]), "true or false"),
            ("text default not a string", table([{"name": "a", "kind": "text", "default": 0}]), "must be a string"),
            ("primary key on unknown column", table([{"name": "a", "kind": "text"}], primaryKey=["b"]), "unknown"),
            ("two keys for one table", table([{"name": "id", "kind": "integer", "autoIncrement": True}],
                                             primaryKey=["id"]), "primary key already"),
            ("nullable autoincrement", table([{"name": "id", "kind": "integer", "autoIncrement": True,
                                               "nullable": True}]), "autoincrement"),
            ("writer target that is no key", table([{"name": "a", "kind": "text"}, {"name": "b", "kind": "text"}],
                                                   primaryKey=["a"], writerConflictTarget=["b"]), "unique key"),
            ("duplicate column", table([{"name": "a", "kind": "text"}, {"name": "a", "kind": "text"}]), "duplicate"),
            ("non-ASCII default", table([{"name": "a", "kind": "text", "default": "caf\u00e9"}]), "ASCII"),
        ]
        for what, raw, reason in cases:
            with self.subTest(what):
                with self.assertRaises(tablegen.DeclError) as caught:
                    t = tablegen.Table(raw, "things.json")
                    tablegen.gen_source(t)
                self.assertIn(reason, str(caught.exception))

    def test_literals_keys_and_required_columns(self):
        t = tablegen.Table(table([
            {"name": "day_key", "kind": "text"},
            {"name": "hour", "kind": "integer"},
            {"name": "seconds", "kind": "real", "default": 20},
            {"name": "note", "kind": "text", "default": "it's"},
            {"name": "flag", "kind": "boolean", "nullable": True},
            {"name": "since", "kind": "dateTime", "default": 0},
        ], primaryKey=["day_key", "hour"], uniqueKeys=[["note", "since"]]), "things.json")
        self.assertEqual(
            t.create_sql(),
            'CREATE TABLE IF NOT EXISTS "things" ("day_key" TEXT NOT NULL, "hour" INTEGER NOT NULL, '
            '"seconds" REAL NOT NULL DEFAULT 20.0, "note" TEXT NOT NULL DEFAULT \'it\'\'s\', '
            '"flag" INTEGER NULL CHECK ("flag" IN (0, 1)), "since" INTEGER NOT NULL DEFAULT 0, '
            'PRIMARY KEY ("day_key", "hour"), UNIQUE ("note", "since"));')
        self.assertEqual([c.name for c in t.columns if c.required], ["day_key", "hour"])
        self.assertTrue(t.has_rowid)
        self.assertEqual(t.writer_target, ["day_key", "hour"])
        self.assertEqual(t.conflict_keys, [["day_key", "hour"], ["note", "since"]])

        single = tablegen.Table(table([{"name": "id", "kind": "integer"}, {"name": "v", "kind": "text",
                                                                             "nullable": True}],
                                      primaryKey=["id"]), "things.json")
        self.assertFalse(single.columns[0].required)  # SQLite's row id
        self.assertFalse(single.has_rowid)

    def test_defaults_the_schema_needs_are_spelt_as_sql_and_cpp_literals(self):
        cases = [
            ({"name": "last_seen", "kind": "integer", "default": -1}, '"last_seen" INTEGER NOT NULL DEFAULT -1'),
            ({"name": "opacity", "kind": "real", "default": 0.18}, '"opacity" REAL NOT NULL DEFAULT 0.18'),
            ({"name": "rules", "kind": "text", "default": '[{"p":"..."}]'},
             '"rules" TEXT NOT NULL DEFAULT \'[{"p":"..."}]\''),
        ]
        for raw, definition in cases:
            with self.subTest(raw["name"]):
                self.assertEqual(tablegen.Column(raw, "things").definition(), definition)
        # The default travels into the generated C++ as an escaped literal.
        self.assertEqual(tablegen.cpp_string("'[{\"p\":\"...\"}]'"),
                         'QStringLiteral("\'[{\\"p\\":\\"...\\"}]\'")')

    def test_registry_decides_the_order_and_lists_every_table(self):
        with tempfile.TemporaryDirectory() as d:
            def write(name, content):
                with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                    json.dump(content, f)
            write("registry.json", {"tables": ["b_things", "a_things"]})
            write("a_things.json", {"table": "a_things", "rowClass": "AThingLocal",
                                    "columns": [{"name": "id", "kind": "integer", "autoIncrement": True}]})
            write("b_things.json", {"table": "b_things", "rowClass": "BThingLocal",
                                    "columns": [{"name": "id", "kind": "integer", "autoIncrement": True}]})
            self.assertEqual([t.name for t in tablegen.load(d)], ["b_things", "a_things"])
            first = tablegen.generate(d)
            self.assertEqual(first, tablegen.generate(d))
            # A declaration the registry does not list, and a listed table nobody declared, are both refused.
            for registry, reason in ((["b_things"], "missing from registry.json"),
                                     (["b_things", "undeclared", "a_things"], "without a declaration: undeclared")):
                with self.subTest(registry=registry):
                    write("registry.json", {"tables": registry})
                    with self.assertRaises(tablegen.DeclError) as caught:
                        tablegen.load(d)
                    self.assertIn(reason, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
