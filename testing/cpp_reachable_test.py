#!/usr/bin/python3
"""Every function of the programs' C++ is used by the programs, or says in its header that it is a
test hook. cppcheck's unused-function check reads the product sources (tests, fuzz targets and test
helpers left out) and names what nothing calls; a name it missed a use of (a call from a template
in a header, a member pointer in a table) is still used when the name stands anywhere in the
product's code beyond its own declarations and definitions. What is left must be marked where it is
declared: "test hook" in the comment just above it (or on its line), saying why a test needs it.
A marked function that the programs do use is reported too, so a mark never outlives its reason."""

import os
import re
import shutil
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PROGRAM_ROOTS = ("hub", "common", "tray", "app")
SKIPPED_FOLDERS = {"node_modules", "testdata", "web", "dist"}
FINDING = re.compile(r"^(?P<file>[^:]+):(?P<line>\d+):\d+: style: The function '(?P<name>\w+)' is never used\.")
MARK = re.compile(r"test hook", re.IGNORECASE)
STATEMENT_WORDS = ("return", "co_return", "co_await", "if", "for", "while", "auto", "const", "case", "else")


def product_files():
    """The programs' own sources and headers, relative to the root."""
    found = []
    for top in PROGRAM_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp")) or name.endswith(("_test.cpp", "_test.hpp")):
                    continue
                found.append(os.path.relpath(os.path.join(folder, name), ROOT))
    return found


def read_lines(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
        return source.read().splitlines()


def unused_by_cppcheck(sources):
    """(file, line, name) of each function cppcheck finds no call of."""
    run = subprocess.run(
        ["cppcheck", "--enable=unusedFunction", "--std=c++20", "--quiet", "--inline-suppr", "-I", ".",
         "--template={file}:{line}:{column}: {severity}: {message}"] + sources,
        cwd=ROOT, capture_output=True, text=True, check=False)
    findings = []
    for line in (run.stdout + run.stderr).splitlines():
        match = FINDING.match(line)
        if match:
            findings.append((match["file"], int(match["line"]), match["name"]))
    return sorted(set(findings))


def is_own_declaration(line, name):
    """A line that declares or defines `name` rather than using it: at namespace scope a line that
    starts in the first column with the type, in a class body a member's declaration."""
    code = line.split("//", 1)[0]
    if not re.search(r"\b%s\s*\(" % re.escape(name), code):
        return False
    if re.match(r"^[A-Za-z_]", code) and not code.startswith(STATEMENT_WORDS):
        return True
    stripped = code.strip()
    first_word = re.match(r"[A-Za-z_]\w*", stripped)
    if first_word and first_word.group(0) in STATEMENT_WORDS:
        return False
    return bool(re.match(r"^\s+(?:[\w:<>,*&]+\s+)+[*&]?%s\s*\(" % re.escape(name), code))


def used_elsewhere(name, texts):
    """Whether `name` stands in the product's code other than in its own declarations, definitions
    and comments."""
    # A call, a template instance, its address, or its name handed on; a data member or a
    # variable of the same name and an include's file name are not uses of the function.
    n = re.escape(name)
    word = re.compile(r"\b%s\s*[(<]|&\s*[\w:]*\b%s\b|[,{]\s*[\w:]*\b%s\s*[,)}]" % (n, n, n))
    for lines in texts.values():
        for line in lines:
            code = line.split("//", 1)[0]
            if code.lstrip().startswith("#include"):
                continue
            if word.search(code) and not is_own_declaration(line, name):
                return True
    return False


def header_marks(texts):
    """Names declared in headers with a test-hook mark, with where each mark stands."""
    marked = {}
    for path, lines in texts.items():
        if not path.endswith(".hpp"):
            continue
        for index, line in enumerate(lines):
            if "(" not in line.split("//", 1)[0]:
                continue
            # The declaration's own comment: its line and the comment lines right above it.
            comment = [line]
            above = index - 1
            while above >= 0 and lines[above].strip().startswith("//"):
                comment.append(lines[above])
                above -= 1
            if not any(MARK.search(text) for text in comment):
                continue
            for name in re.findall(r"([A-Za-z_]\w*)\s*\(", line.split("//", 1)[0]):
                if is_own_declaration(line, name):
                    marked.setdefault(name, f"{path}:{index + 1}")
    return marked


class CppReachable(unittest.TestCase):
    maxDiff = None

    def test_every_function_is_used_or_marked_as_a_test_hook(self):
        if shutil.which("cppcheck") is None:
            self.fail("cppcheck is missing: scripts/setup installs it")
        files = product_files()
        texts = {path: read_lines(path) for path in files}
        sources = [path for path in files if path.endswith(".cpp")]
        marked = header_marks(texts)
        unused = {}
        for path, line, name in unused_by_cppcheck(sources):
            if not used_elsewhere(name, texts):
                unused.setdefault(name, f"{path}:{line}")
        unmarked = sorted(f"{where} {name}" for name, where in unused.items() if name not in marked)
        self.assertEqual(unmarked, [], "functions only tests call (or nothing does): remove them, let the "
                         "programs use them, or say in the header that each is a test hook and why")
        stale = sorted(f"{where} {name}" for name, where in marked.items() if used_elsewhere(name, texts))
        self.assertEqual(stale, [], "functions marked as test hooks that the programs use: drop the mark")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
