"""Turns the translators' PO files into C++ source compiled into the launcher.

Usage: po_catalogue.py OUTPUT.cpp TEMPLATE.pot LANG.po...

Besides the PO files' languages it builds the pseudo-translation "qps":
every text of the template with accented letters and 40 % longer, so that a
test can see which text does not fit its place once translated.

Only what the launcher needs of the PO format is read: msgid and msgstr with
their continuation lines, the usual backslash escapes, and the "fuzzy" flag,
whose entries (not yet reviewed) are left out as gettext leaves them out.
An entry whose msgid the template does not hold, or whose translation loses a
field ("%s"), a line break or a tab of its text, fails the build: such a
translation would show the player a broken text.
"""
import os
import re
import sys

ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', 'r': '\r'}
FIELD = re.compile(r'%(?:(\d+)\$)?s|%%')


def unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise SystemExit(f'{where}: expected a quoted string')
    out, i, body = [], 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c == '\\':
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise SystemExit(f'{where}: unknown escape')
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def read_po(path):
    """The entries of one PO file as (msgid, msgstr, fuzzy) tuples."""
    entries, current, field, fuzzy = [], {}, None, False

    def finish():
        nonlocal current, field, fuzzy
        if 'msgid' in current:
            entries.append((current['msgid'], current.get('msgstr', ''), fuzzy))
        current, field, fuzzy = {}, None, False

    with open(path, encoding='utf-8-sig') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            where = f'{path}:{number}'
            if not line:
                finish()
            elif line.startswith('#,'):
                if 'msgid' in current:
                    finish()
                fuzzy = 'fuzzy' in [flag.strip() for flag in line[2:].split(',')]
            elif line.startswith('#'):
                if 'msgid' in current and 'msgstr' in current:
                    finish()
            elif line.startswith('msgctxt') or line.startswith('msgid_plural') or line.startswith('msgstr['):
                raise SystemExit(f'{where}: contexts and plural forms are not used by this catalogue')
            elif line.startswith('msgid '):
                if 'msgid' in current:
                    finish()
                field = 'msgid'
                current[field] = unquote(line[6:].strip(), where)
            elif line.startswith('msgstr '):
                field = 'msgstr'
                current[field] = unquote(line[7:].strip(), where)
            elif line.startswith('"') and field:
                current[field] += unquote(line, where)
            else:
                raise SystemExit(f'{where}: not PO syntax')
    finish()
    return entries


def fields(text):
    """The fields of a text, numbered in the order they are filled."""
    found, sequential = [], 0
    for m in FIELD.finditer(text):
        if m.group(0) == '%%':
            continue
        if m.group(1):
            found.append(int(m.group(1)))
        else:
            sequential += 1
            found.append(sequential)
    return sorted(found)


def problem(english, translated):
    if fields(english) != fields(translated):
        return 'its "%s" fields differ'
    if english.count('\n') != translated.count('\n'):
        return 'its line breaks differ'
    if english.count('\t') != translated.count('\t'):
        return 'its tabs differ'
    return None


ACCENTED = dict(zip('AaCcDEeGIiLlNnOoRSsTUuYyZz',
                    'ÅáÇçÐÉéĜÎíĻļÑñÖóŔŠšŢÜúÝýŽž'))


def pseudo(text):
    """`text` accented and padded to 140 % of each line's length."""
    lines = []
    for line in text.split('\n'):
        if not line:
            lines.append(line)
            continue
        parts, last = [], 0
        for m in FIELD.finditer(line):
            parts.append(''.join(ACCENTED.get(c, c) for c in line[last:m.start()]))
            parts.append(m.group(0))
            last = m.end()
        parts.append(''.join(ACCENTED.get(c, c) for c in line[last:]))
        padding = -(-len(line) * 2 // 5)
        lines.append(''.join(parts) + ('·' * padding))
    return '\n'.join(lines)


def narrow(text):
    out = []
    for byte in text.encode('utf-8'):
        c = chr(byte)
        if c in '\\"' or byte < 0x20 or byte > 0x7e:
            out.append('\\%03o' % byte)
        else:
            out.append(c)
    return '"' + ''.join(out) + '"'


def wide(text):
    out = []
    for c in text:
        if c in '\n\t\r':
            out.append({'\n': '\\n', '\t': '\\t', '\r': '\\r'}[c])
        elif c in '\\"':
            out.append('\\' + c)
        elif ord(c) < 0x20:
            raise SystemExit(f'"{text}": a control character other than a line break or a tab')
        elif ord(c) > 0x7e:
            out.append('\\u%04x' % ord(c) if ord(c) < 0x10000 else '\\U%08x' % ord(c))
        else:
            out.append(c)
    return 'L"' + ''.join(out) + '"'


def main():
    output, template, *pos = sys.argv[1:]
    keys = {msgid for msgid, _, _ in read_po(template) if msgid}
    for key in keys:
        if any(ord(c) >= 0xd800 for c in key):
            # Wide texts sort alike on both systems only below the surrogates.
            raise SystemExit(f'{template}: "{key}": a text key beyond U+D7FF')
    catalogues = []
    for po in sorted(pos):
        language = os.path.splitext(os.path.basename(po))[0]
        if not re.fullmatch(r'[a-z]{2,3}(_[A-Z]{2})?', language):
            raise SystemExit(f'{po}: name a PO file after its language, as de.po or pt_BR.po')
        translated = {}
        for msgid, msgstr, fuzzy in read_po(po):
            if not msgid or not msgstr or fuzzy:
                continue
            if msgid not in keys:
                raise SystemExit(f'{po}: "{msgid}" is no text of the launcher ({os.path.basename(template)})')
            why = problem(msgid, msgstr)
            if why:
                raise SystemExit(f'{po}: the translation of "{msgid}" is refused: {why}')
            translated[msgid] = msgstr
        catalogues.append((language, sorted(translated.items(), key=lambda kv: kv[0].encode('utf-8'))))
    catalogues.append(('qps', sorted(((key, pseudo(key)) for key in keys), key=lambda kv: kv[0].encode('utf-8'))))
    catalogues.sort()

    lines = ['// Generated at build time from resources/locale/*.po; edit those.',
             '#include "settings/translation_catalogue.h"', '', 'namespace orvendal {', '', 'namespace {', '']
    for language, entries in catalogues:
        lines.append(f'const TranslatedText {language}Texts[] = {{')
        for english, text in entries:
            lines.append(f'    {{{narrow(english)}, {narrow(text)}, {wide(english)}, {wide(text)}}},')
        if not entries:
            lines.append('    {"", "", L"", L""},')
        lines.append('};')
    lines += ['', 'const TranslationCatalogue catalogues[] = {']
    for language, entries in catalogues:
        count = len(entries)
        lines.append(f'    {{"{language}", {{{language}Texts, {count}}}}},')
    if not catalogues:
        lines.append('    {"", {}},')
    lines += ['};', '', '} // namespace', '',
              'std::span<const TranslationCatalogue> shippedCatalogues()', '{',
              f'    return {{catalogues, {len(catalogues)}}};', '}', '', '} // namespace orvendal', '']
    text = '\n'.join(lines)
    if not os.path.exists(output) or open(output, encoding='utf-8').read() != text:
        with open(output, 'w', encoding='utf-8') as f:
            f.write(text)


main()
