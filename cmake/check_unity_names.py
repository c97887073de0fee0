#!/usr/bin/env python3
"""Fails when two files compiled together in one unity batch declare the same
file-local name.

A unity build includes a batch's sources one after another into one
translation unit, so what each file meant for itself alone (a name in an
anonymous namespace, a `static` function or variable at namespace scope, an
unscoped enumerator there, a macro) is seen by the files that follow it. Two
such names that collide are often a compile error, but not always: an
overload of another file's helper may win silently, or a macro may rewrite a
later file. A name counts as colliding when two files of a batch declare it
in the same namespace, where the two meet in one scope; a file's own name in
a namespace nested deeper hides the other file's from that file.

Usage: check_unity_names.py BUILD_DIR
Reads the batches CMake wrote (<target>.dir/Unity/unity_*.cxx) that BUILD_DIR's
compile_commands.json compiles, and names every collision as "batch: name in file (namespace) and file
(namespace)". Exits 1 when there is one, 0 otherwise.
"""

import json
import pathlib
import re
import sys

TOKEN = re.compile(
    r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|['A-Za-z0-9_.])*)
  | (?P<scope>::)
  | (?P<punct>.)
    """,
    re.VERBOSE | re.DOTALL,
)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_][A-Za-z_0-9]*)")
UNDEF = re.compile(r"^\s*#\s*undef\s+([A-Za-z_][A-Za-z_0-9]*)")
# GoogleTest finds a PrintTo by its argument's type, and each file writes one
# for its own types, so these overloads sit side by side by design.
OVERLOADED = {"PrintTo"}
OPERATOR_CHARACTERS = set("=!<>+-*/%&|^~")
TYPE_KEYWORDS = {"struct", "class", "union", "enum"}
# Words before a declaration's name that are never the name itself.
NOT_NAMES = {
    "static", "inline", "constexpr", "consteval", "constinit", "const", "volatile", "extern", "thread_local",
    "mutable", "auto", "void", "bool", "char", "int", "long", "short", "unsigned", "signed", "float", "double",
    "typename", "template", "noexcept", "override", "final", "decltype", "sizeof", "alignas", "requires",
    "operator", "return",
}


def logical_lines(text):
    """Splits the text into lines with backslash continuations joined."""
    return text.replace("\\\n", " ").split("\n")


def tokens_of(text):
    """The file's tokens, preprocessor lines left out."""
    code = "\n".join("" if line.lstrip().startswith("#") else line for line in logical_lines(text))
    for match in TOKEN.finditer(code):
        if match.lastgroup in ("ws", "comment"):
            continue
        # A literal stands as one word that is never a name.
        yield '""' if match.lastgroup in ("raw", "string", "char") else match.group()


def macros_of(text):
    """Macros the file defines and leaves defined for the files after it."""
    defined = {}
    for line in logical_lines(text):
        if match := DEFINE.match(line):
            defined[match.group(1)] = True
        elif match := UNDEF.match(line):
            defined.pop(match.group(1), None)
    return set(defined)


def skip_angles(words, i):
    """The index past a template argument list that opens at words[i]."""
    depth = 0
    while i < len(words):
        if words[i] == "<":
            depth += 1
        elif words[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif words[i] == ">>":
            depth -= 2
            if depth <= 0:
                return i + 1
        i += 1
    return i


def declared_name(words):
    """The name a namespace-scope declaration introduces, or None.

    `words` holds the declaration's tokens up to its first top-level `;`,
    `{` or the `=` of an initialiser; brackets inside have been kept.
    """
    i = 0
    while i < len(words) and words[i] == "template":
        i = skip_angles(words, i + 1)
    words = words[i:]
    if not words:
        return None
    # Two aliases of one name either name the same type, which is harmless,
    # or different ones, which the compiler refuses; `using a::b;` and
    # `using namespace a;` name nothing new.
    if words[0] in ("using", "typedef", "friend", "static_assert", "namespace", "extern"):
        return None
    for j, word in enumerate(words):
        if word in TYPE_KEYWORDS:
            k = j + 1
            while k < len(words) and words[k] in ("class", "struct", "alignas") or (
                k < len(words) and words[k].startswith("[[")
            ):
                k += 1
            if k < len(words) and re.match(r"[A-Za-z_]\w*$", words[k]):
                return words[k]
            return None
        if word == "(":
            break
    # A function's name stands before its first top-level parenthesis; a
    # variable's is the last word before its initialiser.
    depth = 0
    last = None
    for j, word in enumerate(words):
        if word == "(" and depth == 0:
            if last is None:
                return None
            # An all-capital word followed by a parenthesis with nothing
            # before it is a macro's invocation (TEST, INSTANTIATE_...).
            if j == 1 and re.match(r"[A-Z_][A-Z0-9_]*$", last):
                return None
            return last
        if word in ("(", "[", "<"):
            depth += 1
        elif word in (")", "]", ">"):
            depth -= 1
        elif word == ">>":
            depth -= 2
        elif depth == 0 and re.match(r"[A-Za-z_]\w*$", word) and word not in NOT_NAMES:
            last = word if (j == 0 or words[j - 1] != "operator") else None
        elif depth == 0 and word == "::":
            last = None
    return last


def file_local_names(text):
    """Every file-local name of the file as (name, namespace)."""
    names = set()
    # One entry per open brace: ("ns", name), ("anon",), ("extern",),
    # ("enum", whether its enumerators are file-local), ("expr", the words of
    # the declaration it stands in) or ("other",).
    stack = []
    words = []

    def at_namespace_scope():
        return all(scope[0] in ("ns", "anon", "extern") for scope in stack)

    def namespace_path():
        return "::".join(scope[1] for scope in stack if scope[0] == "ns")

    def local(decl):
        return any(scope[0] == "anon" for scope in stack) or "static" in decl[:3]

    for tok in tokens_of(text):
        top = stack[-1] if stack else None
        if top and top[0] == "enum":
            # An enumerator is the first word of the list or the first after
            # a comma outside brackets.
            if tok == "}":
                stack.pop()
                words = ["}"]
            elif top[1] and re.match(r"[A-Za-z_]\w*$", tok) and (not words or words[-1] == ","):
                names.add((tok, namespace_path()))
                words.append(tok)
            else:
                words.append(tok)
            continue
        if not at_namespace_scope():
            if tok == "{":
                stack.append(("other",))
            elif tok == "}":
                scope = stack.pop()
                # A brace inside a declaration's initialiser or arguments
                # leaves the declaration going on after it.
                words = scope[1] + ["{}"] if scope[0] == "expr" else ["}"]
            continue
        decl = words[1:] if words[:1] == ["}"] else words
        if tok == "{":
            if decl[:1] == ["namespace"] or decl[:2] == ["inline", "namespace"]:
                inner = decl[decl.index("namespace") + 1 :]
                stack.append(("ns", "".join(inner)) if inner else ("anon",))
            elif decl[:1] == ["extern"] and len(decl) == 2:
                stack.append(("extern",))
            elif decl.count("(") > decl.count(")") or initialiser_at(decl) < len(decl):
                stack.append(("expr", words))
            else:
                name = declared_name(before_initialiser(decl))
                if name and local(decl):
                    names.add((name, namespace_path()))
                enum = "enum" in decl and "=" not in decl
                if enum:
                    after = decl[decl.index("enum") + 1 : decl.index("enum") + 2]
                    stack.append(("enum", local(decl) and after not in (["class"], ["struct"])))
                else:
                    stack.append(("other",))
            words = []
        elif tok == "}":
            if stack:
                stack.pop()
            words = []
        elif tok == ";":
            name = declared_name(before_initialiser(decl)) if decl else None
            if name and local(decl):
                names.add((name, namespace_path()))
            words = []
        else:
            words.append(tok)
    return names


def before_initialiser(words):
    """The declaration's words after its template heads and before a
    top-level `=` (its initialiser)."""
    i = 0
    while i < len(words) and words[i] == "template":
        i = skip_angles(words, i + 1)
    words = words[i:]
    return words[: initialiser_at(words)]


def initialiser_at(words):
    """The index of the declaration's top-level `=`, or its length."""
    depth = 0
    for i, word in enumerate(words):
        if word in ("(", "["):
            depth += 1
        elif word in (")", "]"):
            depth -= 1
        elif word == "=" and depth == 0:
            # The `=` of operator=, operator== and the like is no initialiser.
            neighbours = (words[i - 1] if i > 0 else "", words[i + 1] if i + 1 < len(words) else "")
            if neighbours[0] == "operator" or neighbours[0] in OPERATOR_CHARACTERS or neighbours[1] == "=":
                continue
            return i
    return len(words)


def collisions(batch):
    """Collisions between the files of one batch, given as source paths."""
    seen = {}
    found = []
    for path in batch:
        text = pathlib.Path(path).read_text(encoding="utf-8", errors="replace")
        entries = set(file_local_names(text))
        entries |= {(name, None) for name in macros_of(text)}
        for name, ns in sorted(entries, key=lambda e: (e[0], e[1] or "")):
            if name in OVERLOADED:
                continue
            for other_path, other_ns in seen.get(name, []):
                if other_path == path:
                    continue
                if ns == other_ns:
                    found.append((name, other_path, other_ns, path, ns))
            seen.setdefault(name, []).append((path, ns))
    return found


def batches(build_dir):
    """Each unity batch the build compiles, with its sources, as the build's
    compile_commands.json names them (batch files of an earlier
    configuration may linger beside them)."""
    commands = json.loads((pathlib.Path(build_dir) / "compile_commands.json").read_text())
    for unity in sorted({pathlib.Path(entry["file"]) for entry in commands}):
        if unity.parent.name == "Unity" and unity.name.startswith("unity_"):
            yield unity, INCLUDE.findall(unity.read_text())


def describe(ns):
    return "macro" if ns is None else (ns or "global namespace")


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
        return 2
    build_dir = pathlib.Path(argv[1]).resolve()
    count = 0
    status = 0
    for unity, sources in batches(build_dir):
        count += 1
        for name, first, first_ns, second, second_ns in collisions(sources):
            status = 1
            print(
                f"{unity.relative_to(build_dir)}: {name} in {first} ({describe(first_ns)})"
                f" and {second} ({describe(second_ns)})"
            )
    if count == 0:
        print(f"no unity batches under {build_dir}", file=sys.stderr)
        return 2
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
