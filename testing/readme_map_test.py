#!/usr/bin/python3
"""The README's map of capabilities stays true: every path it names exists, and every folder that
holds C++ modules (of the hub, the tray, the desktop app, the shared code and the test helpers) is
named. The front end's folders have their own map, kept by app/web's conventions test."""

import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
HEADING = "## Where each capability lives"
MODULE_ROOTS = ("hub", "tray", "app", "common", "testing", "fuzz")


def map_section():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    start = text.index(HEADING)
    end = text.find("\n## ", start + len(HEADING))
    return text[start:] if end < 0 else text[start:end]


def named_paths(section):
    """Backticked texts that are paths: a folder ending in "/" or a file with an extension."""
    rows = [line for line in section.splitlines() if line.startswith("|")]
    paths = set()
    for row in rows:
        for text in re.findall(r"`([^`\s]+)`", row):
            if "/" in text and (text.endswith("/") or re.search(r"\.[a-z]+$", text)):
                paths.add(text)
    return paths


def module_folders():
    folders = set()
    for top in MODULE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if d not in ("node_modules", "testdata", "web")]
            if any(f.endswith((".cpp", ".hpp")) for f in files):
                folders.add(os.path.relpath(folder, ROOT) + "/")
    return folders


class CapabilityMap(unittest.TestCase):
    def test_every_path_named_exists(self):
        paths = named_paths(map_section())
        self.assertGreater(len(paths), 40)
        missing = sorted(p for p in paths if not os.path.exists(os.path.join(ROOT, p)))
        self.assertEqual(missing, [], "named in the README's map but not in the tree")

    def test_every_folder_of_modules_is_named(self):
        paths = named_paths(map_section())
        named_folders = {p for p in paths if p.endswith("/")} | {os.path.dirname(p) + "/" for p in paths}
        unnamed = sorted(module_folders() - named_folders)
        self.assertEqual(unnamed, [], "folders of modules the README's map does not name")


if __name__ == "__main__":
    unittest.main()
