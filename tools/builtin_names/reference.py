#!/usr/bin/python3
"""Writes the reference of the built-ins, docs/builtins/, or checks that it is up to date.

What the engine itself knows comes from the code: the names, registered argument counts and
conditions from tests/game/builtin_order.golden, the variables' ids, scopes and whether they can be
written from tests/game/builtin_variable_ids.golden (both checked against the engine's registration
by the suite of tests/game/), the argument counts routines read where the registered count is only a
placeholder from the package builder's table of forms (tools/packbuilder/builtin_table.cpp), and the
routine behind each name from the families' tables in src/ (names of other platforms, whose routines
are those of src/system/builtins_inert.h, are listed from there with what they answer). What a
person writes, each entry's argument names and kinds, its result and one line on what it does, is
tools/builtin_names/descriptions.txt beside this file; its head says how an entry is written.

Usage: reference.py [--check] [--root DIR]
  (no switch)  writes the pages (still naming any problem with the entries, and exiting 1 then)
  --check      writes nothing: names every registered built-in without an entry, every entry that
               names none, every entry whose forms the engine's counts contradict, and every page
               that differs from what this writes; exits 1 if there is any
  --root DIR   the top of the tree (default: the tree this file is in)
"""
import glob
import os
import re
import sys

NAME_LENGTH = 63  # the built-in table keeps this many bytes of a longer name
ANY = None        # "no most": an argument list that ends with "..."
PAGES = "docs/builtins"
DESCRIPTIONS = "tools/builtin_names/descriptions.txt"
HEADER = ("<!-- Written by tools/builtin_names/reference.py from the engine's built-in tables and "
          "tools/builtin_names/descriptions.txt; `make test` fails when it differs. -->\n")


class Problems:
    def __init__(self):
        self.lines = []

    def add(self, text):
        self.lines.append(text)


# What the code knows.

def read_functions(root):
    """[(name, registered count, conditions)] in registration order."""
    rows = []
    with open(os.path.join(root, "tests/game/builtin_order.golden"), encoding="utf-8") as golden:
        for line in golden:
            if line.startswith("#") or not line.strip():
                continue
            words = line.split()
            conditions = []
            while words[-1] in ("newer", "not-steam"):
                conditions.insert(0, words.pop())
            rows.append((" ".join(words[:-1]), int(words[-1]), conditions))
    return rows


def read_variables(root):
    """[(name, global, writable)] in id order."""
    rows = []
    with open(os.path.join(root, "tests/game/builtin_variable_ids.golden"), encoding="utf-8") as golden:
        for line in golden:
            if line.startswith("#") or not line.strip():
                continue
            words = line.split()
            rows.append((words[1], "global" in words[2:], "read-only" not in words[2:]))
    return rows


ROW = re.compile(r'\{\s*"([^"]+)"\s*,\s*([A-Za-z_][A-Za-z0-9_:]*(?:<[^>{}]*>)?)\s*,\s*-?[0-9]+')


def read_routines(root):
    """Name (as the table keeps it) to the routines its table rows name, from every family's table."""
    routines = {}
    for path in sorted(glob.glob(os.path.join(root, "src/**/*.cpp"), recursive=True)):
        with open(path, encoding="utf-8") as source:
            for match in ROW.finditer(source.read()):
                routines.setdefault(match.group(1)[:NAME_LENGTH], set()).add(match.group(2))
    return routines


def read_inert_answers(root):
    """The routines of other platforms' names (src/system/builtins_inert.h), each with the first
    sentence of its comment, which says what it answers."""
    answers = {}
    comment = []
    with open(os.path.join(root, "src/system/builtins_inert.h"), encoding="utf-8") as header:
        for line in header:
            line = line.strip()
            if line.startswith("//"):
                comment.append(line[2:].strip())
                continue
            match = re.match(r"BuiltinRoutine (\w+);", line)
            if match:
                answers[match.group(1)] = " ".join(comment).split(". ")[0].rstrip(".")
            comment = []
    return answers


FORMS = re.compile(r'\{"([^"]+)",\s*([0-9]+),\s*([0-9]+|kAny)\}')


def read_call_forms(root):
    """The builder's table of forms: name to (least, most) for names whose registered count is a
    placeholder."""
    with open(os.path.join(root, "tools/packbuilder/builtin_table.cpp"), encoding="utf-8") as source:
        text = source.read()
    forms = {}
    for match in FORMS.finditer(text):
        most = ANY if match.group(3) == "kAny" else int(match.group(3))
        forms[match.group(1)] = (int(match.group(2)), most)
    return forms


# What a person writes.

class Argument:
    def __init__(self, name, kinds, depth):
        self.name, self.kinds, self.depth = name, kinds, depth


class Function:
    """An entry: one argument list, or several alternative ones ("(a: real) or (a: real, b: real)")."""

    def __init__(self, line, name, forms, returns, text):
        self.line, self.name, self.forms, self.returns, self.text = line, name, forms, returns, text
        self.least = min(sum(1 for a in arguments if a.depth == 0) for arguments, _ in forms)
        self.most = ANY if any(more for _, more in forms) else max(len(arguments) for arguments, _ in forms)


class Alias:
    def __init__(self, line, name, target):
        self.line, self.name, self.target = line, name, target


class Variable:
    def __init__(self, line, name, kinds, indexed, text):
        self.line, self.name, self.kinds, self.indexed, self.text = line, name, kinds, indexed, text


class Page:
    def __init__(self, line, slug, title):
        self.line, self.slug, self.title = line, slug, title
        self.about = []
        self.entries = []  # Function, Alias, Variable in the file's order
        self.inert = False


ARGUMENT_TOKENS = re.compile(r"\s*(\[|\]|,|\.\.\.|[a-z_][a-z0-9_]*\s*:\s*[a-z0-9_|]+)")
FUNCTION_LINE = re.compile(r"^(\S+?)\((.*)\)\s*->\s*([a-z0-9_|]+)\s*\|\s*(\S.*)$")
ALIAS_LINE = re.compile(r"^(\S+)\s*=\s*(\S+)$")
VARIABLE_LINE = re.compile(r"^\$(\w+)\s*:\s*([a-z0-9_|]+)(\[\])?\s*\|\s*(\S.*)$")


def parse_arguments(text, where, problems):
    """(arguments, more) of an argument list: "x: real, y: real [, z: real [, w: real]]", with
    "..." last for any number more of the last one."""
    arguments, more, depth, at = [], False, 0, 0
    text = text.strip()
    expect_item = True
    while at < len(text):
        match = ARGUMENT_TOKENS.match(text, at)
        if not match:
            problems.add("%s: cannot read the arguments at \"%s\"" % (where, text[at:]))
            return arguments, more
        token = match.group(1)
        at = match.end()
        if token == "[":
            depth += 1
        elif token == "]":
            depth -= 1
            if depth < 0:
                problems.add("%s: a \"]\" closes no \"[\"" % where)
                return arguments, more
        elif token == ",":
            expect_item = True
        elif token == "...":
            more = True
        else:
            if not expect_item or more:
                problems.add("%s: arguments run together at \"%s\"" % (where, token))
            name, kinds = [part.strip() for part in token.split(":")]
            if arguments and depth < arguments[-1].depth:
                problems.add("%s: %s, a needed argument, follows an optional one" % (where, name))
            if depth > (arguments[-1].depth if arguments else 0) + 1:
                problems.add("%s: %s opens two levels of optional arguments at once" % (where, name))
            arguments.append(Argument(name, kinds.split("|"), depth))
            expect_item = False
    if depth != 0:
        problems.add("%s: a \"[\" is not closed" % where)
    return arguments, more


def read_descriptions(root, problems):
    """(kinds {name: meaning}, pages [Page], intro [lines])."""
    kinds, pages, intro = {}, [], []
    path = os.path.join(root, DESCRIPTIONS)
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    page = None
    for number, line in enumerate(lines, 1):
        where = "%s:%d" % (DESCRIPTIONS, number)
        line = line.rstrip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("@") and not line.startswith("@@"):
            word, _, rest = line.partition(" ")
            if word == "@kind":
                name, _, meaning = rest.partition(":")
                kinds[name.strip()] = meaning.strip()
            elif word == "@intro":
                intro.append(rest)
            elif word == "@page":
                slug, _, title = rest.partition(" ")
                page = Page(number, slug, title.strip())
                pages.append(page)
            elif word == "@about" and page is not None:
                page.about.append(rest)
            elif word == "@inert" and page is not None:
                page.inert = True
            else:
                problems.add("%s: \"%s\" is no directive here" % (where, word))
            continue
        if page is None:
            problems.add("%s: an entry before the first @page" % where)
            continue
        match = FUNCTION_LINE.match(line)
        if match:
            forms = [parse_arguments(text, where, problems) for text in match.group(2).split(") or (")]
            entry = Function(number, match.group(1), forms, match.group(3).split("|"), match.group(4))
            page.entries.append(entry)
            continue
        match = VARIABLE_LINE.match(line)
        if match:
            page.entries.append(Variable(number, match.group(1), match.group(2).split("|"), bool(match.group(3)),
                                         match.group(4)))
            continue
        match = ALIAS_LINE.match(line)
        if match:
            page.entries.append(Alias(number, match.group(1), match.group(2)))
            continue
        problems.add("%s: not an entry: %s" % (where, line))
    return kinds, pages, intro


# The checks.

def count_text(least, most):
    if most is ANY:
        return "any" if least == 0 else "%d or more" % least
    if least == most:
        return str(least)
    return "%d or %d" % (least, most) if most == least + 1 else "%d to %d" % (least, most)


class Reference:
    def __init__(self, root, problems):
        self.root = root
        self.functions = read_functions(root)
        self.variables = read_variables(root)
        self.routines = read_routines(root)
        self.inert_answers = read_inert_answers(root)
        self.call_forms = read_call_forms(root)
        self.kinds, self.pages, self.intro = read_descriptions(root, problems)
        self.registered = {}
        for name, count, conditions in self.functions:
            self.registered.setdefault(name, (count, conditions))
        self.variable_ids = {name: (index, is_global, writable)
                             for index, (name, is_global, writable) in enumerate(self.variables)}
        # The names of other platforms: every routine of the table is one of builtins_inert.h's, and
        # the name has no entry of its own (one that does, such as a fallback of the extensions, is
        # described where its entry stands).
        described = {e.name for page in self.pages for e in page.entries if not isinstance(e, Variable)}
        self.inert = {}
        for name, _, _ in self.functions:
            routines = self.routines.get(name, set())
            if routines and all(r in self.inert_answers for r in routines) and name not in described:
                self.inert[name] = sorted(routines)[0]
        self.check(problems)

    def code_forms(self, name):
        """(least, most) the engine's counts allow for a built-in. The compiler's helpers, "@@NAME@@",
        take whatever their compiled code hands them, as the package builder takes them."""
        if name.startswith("@@") and name.endswith("@@"):
            return (0, ANY)
        if name in self.call_forms:
            return self.call_forms[name]
        if name not in self.registered:
            return (0, ANY)  # an entry of no registered name, which the check names
        count = self.registered[name][0]
        return (0, ANY) if count < 0 else (count, count)

    def check(self, problems):
        described = {}
        inert_pages = [page for page in self.pages if page.inert]
        if len(inert_pages) != 1:
            problems.add("%s: %d pages take the names of other platforms (@inert); one must" %
                         (DESCRIPTIONS, len(inert_pages)))
        slugs = set()
        for page in self.pages:
            where = "%s:%d" % (DESCRIPTIONS, page.line)
            if not re.match(r"^[a-z0-9-]+$", page.slug) or page.slug in ("README", "names"):
                problems.add("%s: %s cannot name a page" % (where, page.slug))
            if page.slug in slugs:
                problems.add("%s: a second page %s" % (where, page.slug))
            slugs.add(page.slug)
            for entry in page.entries:
                self.check_entry(entry, "%s:%d" % (DESCRIPTIONS, entry.line), described, problems)
        for name, _, _ in self.functions:
            if name not in described and name not in self.inert:
                problems.add("%s: registered, with no entry in %s" % (name, DESCRIPTIONS))
        for name, _, _ in self.variables:
            if "$" + name not in described:
                problems.add("%s: a built-in variable with no entry in %s" % (name, DESCRIPTIONS))

    def check_kinds(self, kinds, where, problems):
        for kind in kinds:
            if kind not in self.kinds:
                problems.add("%s: %s is no kind (the @kind lines name them)" % (where, kind))

    def check_entry(self, entry, where, described, problems):
        key = ("$" if isinstance(entry, Variable) else "") + entry.name
        if key in described:
            problems.add("%s: %s has an entry already, at line %d" % (where, entry.name, described[key]))
        described[key] = entry.line
        if isinstance(entry, Variable):
            if entry.name not in self.variable_ids:
                problems.add("%s: %s is not a built-in variable the engine registers" % (where, entry.name))
            self.check_kinds(entry.kinds, where, problems)
            return
        if entry.name not in self.registered:
            problems.add("%s: %s is not a built-in the engine registers" % (where, entry.name))
            return
        if isinstance(entry, Alias):
            if entry.target not in self.registered:
                problems.add("%s: %s is not a built-in the engine registers" % (where, entry.target))
                return
            mine, theirs = self.routines.get(entry.name), self.routines.get(entry.target)
            if not mine or mine != theirs:
                problems.add("%s: %s and %s are not registered with one routine" % (where, entry.name, entry.target))
            if self.code_forms(entry.name) != self.code_forms(entry.target):
                problems.add("%s: %s and %s take different counts" % (where, entry.name, entry.target))
            return
        self.check_kinds(entry.returns, where, problems)
        for arguments, _ in entry.forms:
            for argument in arguments:
                self.check_kinds(argument.kinds, where, problems)
        least, most = self.code_forms(entry.name)
        if most is not ANY or least > 0:
            if (entry.least, entry.most) != (least, most):
                problems.add("%s: %s takes %s arguments as the engine counts them; the entry gives %s" %
                             (where, entry.name, count_text(least, most), count_text(entry.least, entry.most)))

    # The pages.

    def entry_of(self, name):
        for page in self.pages:
            for entry in page.entries:
                if not isinstance(entry, Variable) and entry.name == name:
                    return page, entry
        return None, None

    def function_row(self, entry):
        count, conditions = self.registered.get(entry.name, (-1, []))
        notes = []
        if "newer" in conditions:
            notes.append("only in packages of the newer format")
        if "not-steam" in conditions:
            notes.append("not in Steam mode")
        note = " (%s)" % "; ".join(notes) if notes else ""
        if isinstance(entry, Alias):
            page, _ = self.entry_of(entry.target)
            target = "`%s`" % entry.target
            if page is not None and entry not in page.entries:
                target = "[%s](%s.md)" % (target, page.slug)
            return "| `%s` | %s | | | the same as %s%s |" % (entry.name, count_text(*self.code_forms(entry.name)),
                                                          target, note)
        return "| `%s` | %s | %s | %s | %s%s |" % (entry.name, count_text(*self.code_forms(entry.name)),
                                                 arguments_text(entry), " or ".join(entry.returns), cell(entry.text),
                                                 note)

    def variable_row(self, entry):
        _, is_global, writable = self.variable_ids.get(entry.name, (0, False, False))
        kind = " or ".join(entry.kinds) + (", indexed" if entry.indexed else "")
        return "| `%s` | %s | %s | %s | %s |" % (entry.name, kind, "global" if is_global else "instance",
                                               "yes" if writable else "no", cell(entry.text))

    def page_text(self, page):
        out = [HEADER, "# %s\n" % page.title, "[All families](README.md) · [every name](names.md)\n"]
        if page.about:
            out.append(" ".join(page.about) + "\n")
        functions = [e for e in page.entries if not isinstance(e, Variable)]
        variables = [e for e in page.entries if isinstance(e, Variable)]
        if functions:
            out.append("## Functions\n")
            out.append("| function | count | arguments | returns | what it does |")
            out.append("|---|---|---|---|---|")
            out.extend(self.function_row(e) for e in functions)
            out.append("")
        if variables:
            out.append("## Variables\n")
            out.append("| variable | kind | scope | can be written | what it is |")
            out.append("|---|---|---|---|---|")
            out.extend(self.variable_row(e) for e in variables)
            out.append("")
        if page.inert:
            out.extend(self.inert_text())
        return "\n".join(out).rstrip("\n") + "\n"

    def inert_text(self):
        out = []
        by_routine = {}
        for name, _, _ in self.functions:
            if name in self.inert:
                by_routine.setdefault(self.inert[name], []).append(name)
        for routine in sorted(by_routine, key=lambda r: list(self.inert_answers).index(r)):
            names = by_routine[routine]
            answer = self.inert_answers[routine]
            answer = re.sub(r"^Answers ", "", answer)
            out.append("## %d names answering %s\n" % (len(names), answer))
            out.append(", ".join("`%s`" % n for n in names) + "\n")
        return out

    def index_text(self):
        out = [HEADER, "# Built-in functions and variables\n"]
        out.extend(line for line in self.intro)
        out.append("")
        out.append("## Kinds\n")
        out.append("| kind | what it is |")
        out.append("|---|---|")
        out.extend("| %s | %s |" % (kind, meaning) for kind, meaning in self.kinds.items())
        out.append("")
        out.append("## Families\n")
        out.append("| page | functions | variables | names |")
        out.append("|---|---|---|---|")
        prefixes = self.page_prefixes()
        for page in self.pages:
            functions = sum(1 for e in page.entries if not isinstance(e, Variable))
            if page.inert:
                functions += len(self.inert)
            variables = sum(1 for e in page.entries if isinstance(e, Variable))
            out.append("| [%s](%s.md) | %d | %d | %s |" % (page.title, page.slug, functions, variables,
                                                         ", ".join("`%s`" % p for p in prefixes[page.slug])))
        out.append("")
        out.append("%d functions (%d of them names of other platforms) and %d variables; [every name](names.md) "
                   "in alphabetical order with its page.\n" %
                   (len(self.registered), len(self.inert), len(self.variables)))
        return "\n".join(out).rstrip("\n") + "\n"

    def page_prefixes(self, most=6):
        """The commonest beginnings of each page's function names, to find a page by: a name's first
        word, or its first two where most names of that first word are on other pages
        ("draw_text*"); the helpers "@@...@@" as one. Beginnings of a single name are left out
        where others remain."""
        names = {page.slug: [e.name for e in page.entries if not isinstance(e, Variable)] for page in self.pages}
        for page in self.pages:
            if page.inert:
                names[page.slug] += list(self.inert)
        on_page = {}  # first word to {page: names}
        for slug, listed in names.items():
            for name in listed:
                counts = on_page.setdefault(name.split("_")[0], {})
                counts[slug] = counts.get(slug, 0) + 1
        prefixes = {}
        for slug, listed in names.items():
            counts = {}
            for name in listed:
                if name.startswith("@@"):
                    prefix = "@@...@@"
                else:
                    words = name.split("_")
                    # The first word alone when most of its names are on this page.
                    here = on_page[words[0]]
                    cut = 1 if here[slug] * 5 >= sum(here.values()) * 3 or len(words) == 1 else 2
                    prefix = "_".join(words[:cut]) + ("_" if len(words) > cut else "") + "*"
                counts[prefix] = counts.get(prefix, 0) + 1
            ranked = sorted(counts, key=lambda p: (-counts[p], p))
            shared = [p for p in ranked if counts[p] > 1]
            prefixes[slug] = (shared if len(shared) >= 2 else ranked)[:most]
        return prefixes

    def names_text(self):
        where = {}
        for page in self.pages:
            for entry in page.entries:
                where.setdefault(entry.name, []).append(page)
        inert_page = next((page for page in self.pages if page.inert), None)
        for name in self.inert:
            where.setdefault(name, []).append(inert_page)
        out = [HEADER, "# Every built-in name\n", "[All families](README.md)\n", "| name | page |", "|---|---|"]
        for name in sorted(where, key=lambda n: (n.lower().lstrip("@$"), n)):
            pages = ", ".join("[%s](%s.md)" % (p.title, p.slug) for p in where[name] if p is not None)
            out.append("| `%s` | %s |" % (name, pages))
        return "\n".join(out) + "\n"

    def pages_text(self):
        """File name to text, for every page this writes."""
        texts = {"README.md": self.index_text(), "names.md": self.names_text()}
        for page in self.pages:
            texts[page.slug + ".md"] = self.page_text(page)
        return texts


def cell(text):
    """A text as a table cell holds it: a "|" of its own does not end the cell."""
    return text.replace("|", "\\|")


def arguments_text(entry):
    return " **or** ".join(form_text(arguments, more) for arguments, more in entry.forms)


def form_text(arguments, more):
    """"`x` real, `y` real [, `z` real [, `w` real]]": each "[" opens one level of optional
    arguments, closed at the end."""
    if not arguments:
        return "any" if more else "none"
    out, depth = "", 0
    for argument in arguments:
        text = "`%s` %s" % (argument.name, " or ".join(argument.kinds))
        if not out:
            out = "[" * argument.depth + text
        elif argument.depth > depth:
            out += " [, " + text
        else:
            out += ", " + text
        depth = argument.depth
    return out + (", ..." if more else "") + "]" * depth


# Pages a person writes, which live beside the generated ones.
OWN_PAGES = {"language.md"}


def main(arguments):
    check = "--check" in arguments
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if "--root" in arguments:
        root = arguments[arguments.index("--root") + 1]
    unknown = [a for a in arguments if a.startswith("-") and a not in ("--check", "--root")]
    if unknown:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    problems = Problems()
    reference = Reference(root, problems)
    texts = reference.pages_text()
    folder = os.path.join(root, PAGES)
    if check:
        for name, text in sorted(texts.items()):
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                problems.add("%s/%s: missing" % (PAGES, name))
                continue
            with open(path, encoding="utf-8") as page:
                if page.read() != text:
                    problems.add("%s/%s: differs from what %s writes" % (PAGES, name, "tools/builtin_names/reference.py"))
        for path in sorted(glob.glob(os.path.join(folder, "*.md"))):
            name = os.path.basename(path)
            if name not in texts and name not in OWN_PAGES:
                problems.add("%s/%s: no page of the reference" % (PAGES, name))
    else:
        os.makedirs(folder, exist_ok=True)
        for path in glob.glob(os.path.join(folder, "*.md")):
            if os.path.basename(path) not in texts and os.path.basename(path) not in OWN_PAGES:
                os.remove(path)
        for name, text in texts.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as page:
                page.write(text)
    for line in problems.lines:
        print(line)
    if problems.lines:
        print("builtin reference: %d problem%s (tools/builtin_names/reference.py writes the pages again)" %
              (len(problems.lines), "" if len(problems.lines) == 1 else "s"), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
