#!/usr/bin/env python3
"""Lists the public data members of classes in the headers of app/ and render/ (or of the folders and files
given), one "file:line: Class::member" a line, and exits with 1 when there is one.

A class keeps its state private and offers operations and const getters. Left out: static and constexpr
members, and plain value structs: a `struct` without Q_OBJECT whose member functions are only constructors,
operators and const functions, none virtual (a settings record, a point, a list entry). With --values the
members of those structs are listed too, marked "value".

It reads the headers as text, with comments and string literals blanked out; it knows the shapes the
project's headers use, not the whole language."""
import pathlib
import re
import sys

ACCESS = re.compile(r'\s*(public|private|protected|signals|Q_SIGNALS)(\s+(slots|Q_SLOTS))?\s*')
NOT_DATA = re.compile(r'^(using|typedef|friend|static|constexpr|inline\s+static|enum|template|class|struct|union)\b')
RECORD = re.compile(r'^(?:template\s*<.*?>\s*)?(class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)?\s*(?:final)?\s*(:[^{]*)?$',
                    re.S)


def blank_comments_and_strings(src):
    out, i, n = [], 0, len(src)
    while i < n:
        if src.startswith('//', i):
            j = src.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif src.startswith('/*', i):
            j = src.find('*/', i) + 2
            out.append(re.sub(r'[^\n]', ' ', src[i:j]))
            i = j
        elif src[i] in '"\'':
            quote, j = src[i], i + 1
            while j < n and src[j] != quote:
                j += 2 if src[j] == '\\' else 1
            out.append(quote + ' ' * (j - i - 1) + quote)
            i = j + 1
        else:
            out.append(src[i])
            i += 1
    return ''.join(out)


def declares_function(text):
    """True when a '(' comes before any '=' outside template brackets: a function, not a data member."""
    depth = 0
    for ch in text:
        if ch == '=' and depth == 0:
            return False
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth = max(0, depth - 1)
        elif ch == '(' and depth == 0:
            return True
    return False


def note_function(record, decl):
    d = ' '.join(decl.split())
    if re.search(r'\b(virtual|override)\b', d):
        record['behaviour'] = True
    elif re.search(r'\boperator\b', d) or re.match(r'^(explicit\s+)?(constexpr\s+)?~?' + re.escape(record['name']) +
                                                  r'\s*\(', d) or re.search(r'\)\s*const\b[^)]*$', d):
        return
    else:
        record['behaviour'] = True


def skip_braces(src, i):
    """The index after the brace block that starts at src[i]."""
    depth = 0
    while i < len(src):
        if src[i] == '{':
            depth += 1
        elif src[i] == '}':
            depth -= 1
            if depth == 0:
                break
        i += 1
    return i + 1


def records(path):
    src = blank_comments_and_strings(path.read_text(encoding='utf-8'))
    found, stack, start, i = [], [], 0, 0
    while i < len(src):
        c = src[i]
        top = stack[-1] if stack else None
        in_record = top is not None and top['kind'] == 'record'
        if c not in '{};' and not (c == ':' and in_record):
            i += 1
            continue
        text = src[start:i]
        if c == ':':
            rest = re.sub(r'^\s*(Q_OBJECT|Q_GADGET)\b', '', text)
            if rest != text:
                top['qobject'] = True
            if ACCESS.fullmatch(rest):
                top['access'] = rest.split()[0]
                start = i + 1
            i += 1
            continue
        if c == '{':
            head = text.strip()
            m = RECORD.match(head)
            if m:
                stack.append(dict(kind='record', key=m.group(1), name=m.group(2) or '<anonymous>',
                                  access='private' if m.group(1) == 'class' else 'public', behaviour=False,
                                  qobject=False, members=[]))
                start = i = i + 1
            elif in_record and head and not re.match(r'^(enum|namespace)\b', head) and (
                    head.count('(') > head.count(')') or not declares_function(head)):
                i = skip_braces(src, i)  # a brace initialiser: the declaration goes on
            elif in_record and declares_function(head):
                note_function(top, head)
                start = i = skip_braces(src, i)
            else:
                stack.append(dict(kind='other'))
                start = i = i + 1
            continue
        if c == '}':
            if stack and stack.pop()['kind'] == 'record':
                found.append(top)
            start = i = i + 1
            continue
        if in_record:
            decl = ' '.join(text.split())
            if 'Q_OBJECT' in decl or 'Q_GADGET' in decl:
                top['qobject'] = True
            decl = re.sub(r'^(Q_OBJECT|Q_GADGET)\s*', '', decl)
            decl = re.sub(r'\bdecltype\((?:[^()]|\([^()]*\))*\)', 'T', decl)
            if not decl or NOT_DATA.match(decl):
                pass
            elif re.search(r'\boperator\b', decl) or (declares_function(decl) and
                                                      not re.search(r'\(\s*\*', decl.split('=')[0])):
                note_function(top, decl)
            else:
                name = re.sub(r'\s*(=.*|\[.*|\{.*)$', '', decl).split()[-1].strip('*&')
                top['members'].append((top['access'], name, src.count('\n', 0, i) + 1))
        start = i = i + 1
    return found


def main(argv):
    values = '--values' in argv
    roots = [a for a in argv if a != '--values'] or ['app', 'render']
    files = []
    for root in map(pathlib.Path, roots):
        files += [root] if root.is_file() else sorted(root.rglob('*.h'))
    listed = False
    for path in files:
        for record in records(path):
            value = record['key'] == 'struct' and not record['behaviour'] and not record['qobject']
            if value and not values:
                continue
            for access, name, line in record['members']:
                if access == 'public':
                    print(f"{path}:{line}: {'value ' if value else ''}{record['name']}::{name}")
                    listed = listed or not value
    return 1 if listed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
