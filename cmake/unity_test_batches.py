#!/usr/bin/env python3
"""Groups test files into unity batches whose file-scope names cannot meet.

Test files keep helpers of their own at file scope (in an anonymous namespace, as static
functions, as fixtures), and many files use the same names for them. Compiled as one
translation unit, two such files would clash, or one file's helper would quietly take part in
the other's overload resolution. This script reads each file and lists the names it declares at
namespace scope; two files go into one batch only if neither declares a name that the other
declares or uses, and both make the same file-scope using-directives. A file that defines a
macro is compiled on its own.

The reading is a small tokenizer, not a compiler: it errs on the side of keeping files apart.
Should it ever let a clash through, the batch fails to compile with the compiler naming both
files; rename the helper in one of them (a name that says what it does there) or configure
with -DSELKOR_UNITY_TEST_BATCH_SIZE=1.

    unity_test_batches.py <batch size> <output file> (<test file>... | @<file listing them>)

Writes one line per test file, "<batch number> <file>", in the order given; the output file is
left untouched when it holds that already.
"""

import re
import sys

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "const", "constexpr", "consteval", "constinit",
    "decltype", "double", "explicit", "extern", "float", "friend", "inline", "int", "long",
    "mutable", "noexcept", "operator", "register", "short", "signed", "sizeof", "static",
    "static_assert", "thread_local", "typename", "unsigned", "void", "volatile", "virtual",
    "__attribute__", "return", "new", "delete", "this", "true", "false", "nullptr", "template",
    "struct", "class", "union", "enum", "namespace", "using", "typedef", "final", "override",
}

TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|::|->|\S")


def strip_source(text):
    """Returns the text without comments, string and character literals, and the names of the
    macros it defines; preprocessor lines are dropped."""
    out = []
    macros = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            end = i
            while True:  # a directive runs to the first newline not escaped by a backslash
                end = text.find("\n", end)
                if end < 0:
                    end = n
                    break
                if text[end - 1] != "\\":
                    break
                end += 1
            match = re.match(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)", text[i:end])
            if match:
                macros.append(match.group(1))
            i = end
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if c in " \t\r":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, i + raw.end())
            i = n if end < 0 else end + len(closing)
            out.append(' "" ')
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(' "" ')
            continue
        out.append(c)
        i += 1
    return "".join(out), macros


def skip_group(tokens, i, opening, closing):
    """Returns the index just past the group that opens at tokens[i]."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == opening:
            depth += 1
        elif tokens[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_name(statement):
    """The names a namespace-scope declaration (its tokens up to and with its ';' or '{')
    declares."""
    while statement[:1] == [","]:  # a further declarator after one with a braced initialiser
        statement = statement[1:]
    words = [t for t in statement if t not in ("static", "inline", "constexpr", "const", "extern")]
    if not words:
        return []
    # A test macro at namespace scope: TEST (Suite, Name), INSTANTIATE_TEST_SUITE_P (...), ...
    if re.fullmatch(r"[A-Z][A-Z0-9_]*", words[0]) and len(words) > 1 and words[1] == "(":
        end = skip_group(words, 1, "(", ")")
        return [words[0] + "(" + "".join(words[2:end - 1]) + ")"]
    i = 0
    while i < len(statement):
        token = statement[i]
        if token == "operator":
            symbol = ""
            j = i + 1
            while j < len(statement) and statement[j] != "(":
                symbol += statement[j]
                j += 1
            if statement[j + 1:j + 2] == [")"] and symbol == "":  # operator()
                symbol = "()"
            return ["operator" + symbol]
        if token in ("(", "=", "{", "[", ";", ","):
            if token in ("(", "[") and i > 0 and statement[i - 1] in ("decltype", "alignas", "__attribute__", "sizeof", "alignof", "]", "["):
                i = skip_group(statement, i, token, ")" if token == "(" else "]")
                continue
            if token == "[" and statement[i + 1:i + 2] == ["["]:
                i = skip_group(statement, i, "[", "]")
                continue
            j = i - 1
            if j >= 0 and statement[j] == ">":  # a specialisation: foo<int> (...)
                depth = 0
                while j >= 0:
                    depth += {">": 1, "<": -1}.get(statement[j], 0)
                    j -= 1
                    if depth == 0:
                        break
            if j >= 0 and re.fullmatch(r"[A-Za-z_]\w*", statement[j]) and statement[j] not in KEYWORDS:
                name = statement[j]
                # A qualified name defines a member of a class or namespace declared elsewhere.
                while j >= 2 and statement[j - 1] == "::" and re.fullmatch(r"[A-Za-z_]\w*", statement[j - 2]):
                    name = statement[j - 2] + "::" + name
                    j -= 2
                return [name] + further_declarators(statement, i)
            return []
        if token == "<":  # before the declarator, angle brackets hold template arguments
            i = skip_group(statement, i, "<", ">")
            continue
        i += 1
    return []


def further_declarators(statement, i):
    """The names of the declarators after the first one (int a = 1, b;), from index i on."""
    names = []
    openings = {"(": ")", "[": "]", "{": "}"}
    while i < len(statement):
        token = statement[i]
        if token in openings:
            i = skip_group(statement, i, token, openings[token])
            continue
        if token == ",":
            j = i + 1
            while j < len(statement) and statement[j] not in ("=", "(", "{", "[", ",", ";"):
                j += 1
            if j < len(statement) and re.fullmatch(r"[A-Za-z_]\w*", statement[j - 1]):
                names.append(statement[j - 1])
            i = j
            continue
        i += 1
    return names


def without_template_heads(statement):
    """The statement without its leading template parameter lists (template <...>)."""
    while statement[:2] == ["template", "<"]:
        statement = statement[skip_group(statement, 1, "<", ">"):]
    return statement


def read_file(path):
    """Returns (names declared at namespace scope, identifiers used, using-directives, macros)."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text, macros = strip_source(source.read())
    tokens = TOKEN.findall(text)
    declared = {}
    directives = set()
    scopes = []  # "namespace" or "other" for every open brace
    statement = []
    i = 0

    def add(names, text):
        for name in ([names] if isinstance(names, str) else names or []):
            declared.setdefault(name, set()).add(text)

    while i < len(tokens):
        token = tokens[i]
        if scopes and scopes[-1] != "namespace":
            if token == "{":
                scopes.append("other")
            elif token == "}":
                scopes.pop()
            i += 1
            continue
        if token == "}":
            if scopes:
                scopes.pop()
            statement = []
            i += 1
            continue
        if token == ";":
            statement = without_template_heads(statement)
            head = statement[:1]
            if head == ["using"] and statement[1:2] == ["namespace"]:
                directives.add("".join(statement[2:]))
            elif head == ["using"] and "=" in statement:
                add(statement[1], " ".join(statement))
            elif head == ["using"]:
                add(statement[-1], " ".join(statement))
            elif head == ["typedef"]:
                add(statement[-1], " ".join(statement))
            elif head == ["namespace"] and "=" in statement:
                add(statement[1], " ".join(statement))
            elif head and head[0] in ("class", "struct", "union", "enum") and len(statement) <= 3:
                pass  # a forward declaration
            elif head not in (["static_assert"], ["extern"]):
                add(declared_name(statement + [";"]), "variable or function")
            statement = []
            i += 1
            continue
        if token == "{":
            if statement[:1] == ["namespace"]:
                scopes.append("namespace")
            elif statement[:1] == ["extern"] and set(statement[1:]) == {"\""}:
                scopes.append("namespace")  # extern "C" { ... }
            else:
                body = skip_group(tokens, i, "{", "}")
                statement = without_template_heads(statement)
                kinds = [t for t in statement if t in ("class", "struct", "union", "enum")]
                if kinds and "(" not in statement and "=" not in statement:
                    names = [t for t in statement[statement.index(kinds[0]) + 1:]
                             if re.fullmatch(r"[A-Za-z_]\w*", t) and t not in KEYWORDS]
                    if names:
                        add(names[0], "type")
                    if kinds[0] == "enum" and statement[statement.index("enum") + 1:][:1] not in (["class"], ["struct"]):
                        inner = tokens[i + 1:body - 1]
                        for k, t in enumerate(inner):
                            if re.fullmatch(r"[A-Za-z_]\w*", t) and (k == 0 or inner[k - 1] == ","):
                                add(t, "enumerator")
                    # A declarator may follow the body: struct { ... } name;
                    end = body
                    while end < len(tokens) and tokens[end] != ";":
                        end += 1
                    if end > body:
                        add(declared_name(["x"] + tokens[body:end] + [";"]), "variable")
                    statement = []
                    i = end + 1
                    continue
                add(declared_name(statement + ["{"]), "variable or function")
                i = body
                statement = []
                continue
            statement = []
            i += 1
            continue
        statement.append(token)
        i += 1

    used = {t for t in tokens if re.fullmatch(r"[A-Za-z_]\w*", t)}
    return declared, used, frozenset(directives), macros


def is_alias(texts):
    """Whether every declaration of a name is the same alias (a using-declaration, an alias
    type or a namespace alias): one file repeating another's alias declares nothing new."""
    return len(texts) == 1 and next(iter(texts)).split(" ")[0] in ("using", "namespace", "typedef")


def meets(name, texts, other_declared, other_used):
    """Whether a name one side declares (with its declarations' texts) can meet the other side:
    the other declares it too, other than as the very same alias, or uses it at all."""
    if name in other_declared:
        return not (is_alias(texts) and other_declared[name] == texts)
    return name in other_used


def reading_or_alone(path):
    """The file's reading; a file the script cannot read is compiled on its own."""
    try:
        return read_file(path)
    except Exception as error:  # keep the build going: a file alone always compiles as it would
        print(f"unity_test_batches.py: {path} compiled on its own, as it could not be read ({error})",
              file=sys.stderr)
        return {}, set(), frozenset(), ["(unread)"]


def batches(files, size):
    readings = [reading_or_alone(f) for f in files]
    groups = []  # (members, declared names, used names, directives)
    batch_of = []
    for path, (declared, used, directives, macros) in zip(files, readings):
        chosen = None
        if not macros and size > 1:
            for index, group in enumerate(groups):
                members, group_declared, group_used, group_directives, alone = group
                if alone or len(members) >= size or group_directives != directives:
                    continue
                if any(meets(name, texts, group_declared, group_used) for name, texts in declared.items()):
                    continue
                if any(meets(name, texts, declared, used) for name, texts in group_declared.items()):
                    continue
                chosen = index
                break
        if chosen is None:
            groups.append([[], {}, set(), directives, bool(macros)])
            chosen = len(groups) - 1
        members, group_declared, group_used, _, _ = groups[chosen]
        members.append(path)
        for name, texts in declared.items():
            group_declared.setdefault(name, set()).update(texts)
        group_used.update(used)
        batch_of.append(chosen)
    return batch_of


def main():
    size = int(sys.argv[1])
    output = sys.argv[2]
    files = sys.argv[3:]
    if len(files) == 1 and files[0].startswith("@"):
        with open(files[0][1:], encoding="utf-8") as listing:
            files = [line.rstrip("\n") for line in listing if line.strip()]
    batch_of = batches(files, size)
    text = "".join(f"{b} {f}\n" for b, f in zip(batch_of, files))
    try:
        with open(output, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
