#!/usr/bin/python3
"""Prints the built-in function names that the design documents list and the engine does not
register, grouped by the section that lists them, and their count.

The documents are the Markdown files of the folder given on the command line (each section starts
with a line "# ..."). Names are taken where the documents list built-ins:
  - tables whose first column is headed "name", "built-in" or "function" (with "#" and a
    registration-order note allowed) and that have a column of arguments, counts or results; the
    first cell's names, before any "(";
  - registration lists: a line that speaks of an order of registration ("in this order",
    "registration order") and gives, after its colon or on the next line, at least three
    comma-separated names, each alone, in backticks, or followed by its argument count.
What the engine registers is tests/game/builtin_order.golden; names of built-in variables
(tests/game/builtin_variable_ids.golden) are not functions and are left out.

Usage: missing_builtins.py DOCUMENTS_FOLDER [--all]
  --all   also lists the names the engine has, to check what the reading found.
"""
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ORDER_GOLDEN = os.path.join(ROOT, "tests", "game", "builtin_order.golden")
VARIABLE_GOLDEN = os.path.join(ROOT, "tests", "game", "builtin_variable_ids.golden")

NAME_HEADERS = {"name", "built-in", "function", "name (registration order)"}
DETAIL_WORDS = ("arg", "count", "result", "effect", "does", "behaviour", "query", "passes", "reads",
                "registered", "when", "message", "situation")
NAME = re.compile(r"^[A-Za-z_@][A-Za-z0-9_@]*$")
LIST_ITEM = re.compile(r"^`?([A-Za-z_@][A-Za-z0-9_@]*)`?(?: -?\d+)?$")
SEPARATOR = re.compile(r"^\|[\s|:-]+\|?$")
ORDER_WORDS = ("in this order", "registration order")
REGISTRATION_WORDS = ("function_add", "built-in", "regist")
# What the engine may lack: a built-in's form of name (engine functions and record fields are
# written otherwise); names the engine registers are matched whatever their form.
MISSING_FORM = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")


def golden_names(path, conditions):
    """The first word(s) of every row: a row ends with its count and optional condition words."""
    names = set()
    with open(path, encoding="utf-8") as rows:
        for line in rows:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            words = line.split(" ")
            while words and words[-1] in conditions:
                words.pop()
            names.add(" ".join(words[:-1]))
    return names


def variable_names(path):
    names = set()
    with open(path, encoding="utf-8") as rows:
        for line in rows:
            if line.startswith("#") or not line.strip():
                continue
            words = line.split()
            # "id name [global] [read-only]"
            names.add(words[1] if words[0].isdigit() and len(words) > 1 else words[0])
    return names


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def names_in_cell(cell):
    cell = cell.split("(")[0]
    found = []
    for piece in re.split(r",| / | and | or ", cell):
        piece = piece.strip().strip("`\"").strip()
        if NAME.match(piece):
            found.append(piece)
    return found


def names_in_list(text):
    items = [item.strip().rstrip(".").strip() for item in text.split(",")]
    found = []
    for item in items:
        match = LIST_ITEM.match(item)
        # A bare word without "_" is the list's prose ("then, only in ..."), not a name.
        if match and (item != match.group(1) or "_" in item):
            found.append(match.group(1))
    return found if len(found) >= 3 else []


def names_in_bullet(text):
    """The names a prose bullet describes: "name (arguments), other_name (arguments): ..."."""
    if ": " not in text:
        return []
    found = []
    for item in re.split(r", | and ", text.split(": ", 1)[0]):
        item = re.sub(r"\s*\([^)]*\)$", "", item.strip()).strip("`")
        if not NAME.match(item) or "_" not in item:
            return []
        found.append(item)
    return found


def read_sections(folder):
    """(section title, names listed) for every section of every document, in order."""
    sections = []
    for path in sorted(glob.glob(os.path.join(folder, "*.md"))):
        with open(path, encoding="utf-8") as document:
            lines = document.read().split("\n")
        title = os.path.basename(path)
        listed = []
        name_column = None
        for number, line in enumerate(lines):
            if line.startswith("# "):
                if listed:
                    sections.append((title, listed))
                title, listed, name_column = line[2:].strip(), [], None
                continue
            if line.startswith("|"):
                row = cells(line)
                following = lines[number + 1] if number + 1 < len(lines) else ""
                if SEPARATOR.match(following):
                    headers = [cell.lower() for cell in row]
                    column = next((i for i, h in enumerate(headers) if h in NAME_HEADERS), None)
                    if column is not None and column <= 1 and headers[0] in NAME_HEADERS | {"#"} and \
                            any(any(word in h for word in DETAIL_WORDS) for h in headers[column + 1:]):
                        name_column = column
                    else:
                        name_column = -1
                elif name_column is not None and name_column >= 0 and not SEPARATOR.match(line):
                    if name_column < len(row):
                        listed.extend(names_in_cell(row[name_column]))
                continue
            name_column = None
            lowered = line.lower()
            if any(words in lowered for words in ORDER_WORDS) and \
                    any(words in lowered for words in REGISTRATION_WORDS):
                after = line.rsplit(": ", 1)[1] if ": " in line else ""
                found = names_in_list(after)
                if not found and line.rstrip().endswith(":"):
                    # The list on the next line, or one bullet per group ("- prefix_ (n): names.").
                    for following in lines[number + 1:]:
                        if not following.strip():
                            if found:
                                break
                            continue
                        if following.startswith("|") or following.startswith("#"):
                            break
                        text = following.lstrip("- ")
                        if following.startswith("- ") and ": " in text:
                            text = text.split(": ", 1)[1]
                        more = names_in_list(text)
                        if not more:
                            break
                        found.extend(more)
                        if not following.startswith("- "):
                            break
                listed.extend(found)
            elif line.startswith("- ") and "built-in" in title.lower():
                listed.extend(names_in_bullet(line[2:]))
        if listed:
            sections.append((title, listed))
    return sections


def main(arguments):
    if not arguments or arguments[0].startswith("-"):
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    show_all = "--all" in arguments[1:]
    registered = golden_names(ORDER_GOLDEN, {"newer", "not-steam"})
    variables = variable_names(VARIABLE_GOLDEN)
    missing_total = 0
    seen = set()
    for title, listed in read_sections(arguments[0]):
        missing = []
        for name in listed:
            if name in seen or name in variables:
                continue
            seen.add(name)
            # The table keeps 63 bytes of a longer name.
            if name[:63] not in registered and MISSING_FORM.match(name):
                missing.append(name)
        if missing:
            print("%s: %d missing" % (title, len(missing)))
            for name in missing:
                print("  " + name)
        elif show_all and listed:
            print("%s: none missing" % title)
        missing_total += len(missing)
    print("%d names listed, %d missing" % (len(seen), missing_total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
