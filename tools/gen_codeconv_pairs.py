#!/usr/bin/env python3
"""Writes engine/codeconv_pairs.inc, the Traditional/Simplified character pairs of the conversion maps.

Source: the Unihan database of the Unicode Character Database as Debian's unicode-data package installs it
(/usr/share/unicode/Unihan_Variants.txt.bz2 and Unihan_OtherMappings.txt.bz2).

The rule:
  Traditional to Simplified: every Big5 character (kBigFive) with a simplified variant (kSimplifiedVariant)
    maps to the first of its simplified variants that is a GB 2312 character (kGB0) and not the character
    itself; keys stay within U+4E7E..U+9FA5 and values within U+4E07..U+9F9F; a pair whose value is itself a
    key is dropped, so that one look-up is always the whole conversion.
  Simplified to Traditional: the mirror. Each value above maps back to one of its keys: the first of its
    traditional variants (kTraditionalVariant) among them, else the lowest.
  Then a short override list in each direction pins the rows readers know best, whatever a later version of
  the data says: 干, 台 and 后, which are Traditional characters in their own right, stay as they are when
  converting to Traditional, and the variant forms 馀 and 麽 give the common forms 余 and 么.
  Likewise a list of characters that Traditional texts use as themselves far more often than the rare form the
  data pairs them with (千 is a thousand, 韆 only the swing 鞦韆; 出, 志, 了, 面, 秋 ...) stays when converting
  to Traditional: a one-for-one conversion that turned 道千乘之國 into 道韆乘之國 would be wrong in nearly every
  place the character stands.

The build does not need it. Run it by hand (apt-get install unicode-data) after an upgrade of the data, and
commit its output:
  python3 tools/gen_codeconv_pairs.py [--unicode-dir /usr/share/unicode] [--output engine/codeconv_pairs.inc]
"""

import argparse
import bz2
import collections
import pathlib
import re
import sys
import textwrap

TRADITIONAL_KEYS = (0x4E7E, 0x9FA5)
SIMPLIFIED_VALUES = (0x4E07, 0x9F9F)
SIMPLIFIED_KEYS = SIMPLIFIED_VALUES
TRADITIONAL_VALUES = (0x4E48, 0x9F9C)

# Rows that hold whatever the variant data says. None: the character stays as it is.
TO_SIMPLIFIED_OVERRIDES = {
    '國': '国', '體': '体', '乾': '干', '幹': '干', '髮': '发', '發': '发',
    '臺': '台', '颱': '台', '後': '后', '亂': '乱', '台': None,
}
TO_TRADITIONAL_OVERRIDES = {
    '国': '國', '体': '體', '干': None, '发': '發', '台': None, '后': None,
    '万': '萬', '与': '與', '余': '餘', '馀': '余', '么': '麼', '麽': '么',
}
# Characters in common use in Traditional text as themselves, whose Traditional partner in the data stands for
# one rare sense only: converting them would be wrong far more often than right, so they stay.
STAYS_IN_TRADITIONAL = (
    '了千出只秋合同向回家表松胡面里才冬克借卷困姜御志折挽朱板栗沈注累致蒙采刮卜咸旋'
)
TO_TRADITIONAL_OVERRIDES.update({c: None for c in STAYS_IN_TRADITIONAL})
# Overrides that look twice: 馀 and 麽 give the common forms, which themselves have a Traditional form.
KNOWN_TRADITIONAL_CHAINS = {'馀', '麽'}

LICENCE = """\
UNICODE, INC. LICENSE AGREEMENT - DATA FILES AND SOFTWARE

Copyright (c) 1991-{year} Unicode, Inc. All rights reserved.
Distributed under the Terms of Use in https://www.unicode.org/copyright.html.

Permission is hereby granted, free of charge, to any person obtaining a copy of the Unicode data files and any
associated documentation (the "Data Files") or Unicode software and any associated documentation (the
"Software") to deal in the Data Files or Software without restriction, including without limitation the
rights to use, copy, modify, merge, publish, distribute, and/or sell copies of the Data Files or Software, and
to permit persons to whom the Data Files or Software are furnished to do so, provided that either (a) this
copyright and permission notice appear with all copies of the Data Files or Software, or (b) this copyright
and permission notice appear in associated Documentation.

THE DATA FILES AND SOFTWARE ARE PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING
BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF
THIRD PARTY RIGHTS. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR HOLDERS INCLUDED IN THIS NOTICE BE LIABLE FOR
ANY CLAIM, OR ANY SPECIAL INDIRECT OR CONSEQUENTIAL DAMAGES, OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF
USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR
IN CONNECTION WITH THE USE OR PERFORMANCE OF THE DATA FILES OR SOFTWARE.

Except as contained in this notice, the name of a copyright holder shall not be used in advertising or
otherwise to promote the sale, use or other dealings in these Data Files or Software without prior written
authorization of the copyright holder."""


def read_unihan(path, fields):
    """Returns ({field: {code point: value}}, header lines) of a bzip2-compressed Unihan file."""
    table = collections.defaultdict(dict)
    header = []
    with bz2.open(path, 'rt', encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                header.append(line[1:].strip())
                continue
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 3 and parts[1] in fields:
                table[parts[1]][int(parts[0][2:], 16)] = parts[2]
    return table, header


def code_points(value):
    # Values read "U+570B" or "U+4E07<kLau,kMatthews"; the source tags after "<" do not matter here.
    return [int(m, 16) for m in re.findall(r'U\+([0-9A-F]+)', value)]


def within(c, bounds):
    return bounds[0] <= c <= bounds[1]


def apply_overrides(pairs, overrides):
    for key, value in overrides.items():
        if value is None:
            pairs.pop(ord(key), None)
        else:
            pairs[ord(key)] = ord(value)


def to_simplified_pairs(simplified, traditional_set, simplified_set):
    pairs = {}
    for key, value in simplified.items():
        if key not in traditional_set or not within(key, TRADITIONAL_KEYS):
            continue
        forms = [c for c in code_points(value) if c != key and c in simplified_set]
        if forms and within(forms[0], SIMPLIFIED_VALUES):
            pairs[key] = forms[0]
    pairs = {k: v for k, v in pairs.items() if v not in pairs}
    apply_overrides(pairs, TO_SIMPLIFIED_OVERRIDES)
    return pairs


def to_traditional_pairs(to_simplified, traditional):
    keys_of = collections.defaultdict(set)
    for key, value in to_simplified.items():
        keys_of[value].add(key)
    pairs = {}
    for value, keys in keys_of.items():
        preferred = [c for c in code_points(traditional.get(value, '')) if c in keys]
        pairs[value] = preferred[0] if preferred else min(keys)
    apply_overrides(pairs, TO_TRADITIONAL_OVERRIDES)
    return pairs


def check(to_simplified, to_traditional):
    for pairs, key_bounds, value_bounds in ((to_simplified, TRADITIONAL_KEYS, SIMPLIFIED_VALUES),
                                            (to_traditional, SIMPLIFIED_KEYS, TRADITIONAL_VALUES)):
        for k, v in pairs.items():
            assert k != v, f'U+{k:04X} maps to itself'
            assert within(k, key_bounds) and within(v, value_bounds), f'U+{k:04X} -> U+{v:04X} out of range'
    assert not any(v in to_simplified for v in to_simplified.values()), 'a Simplified form is also a key'
    chains = {chr(k) for k, v in to_traditional.items() if v in to_traditional}
    assert chains == KNOWN_TRADITIONAL_CHAINS, f'unexpected chains {sorted(chains)}'


def wrap_paragraphs(text, width):
    lines = []
    for paragraph in text.split('\n\n'):
        if lines:
            lines.append('')
        lines += textwrap.wrap(' '.join(paragraph.split()), width)
    return lines


def format_pairs(name, pairs):
    lines = [f'constexpr CharPair {name}[] = {{']
    lines += [f'    {{0x{k:04X}, 0x{v:04X}}},  // {chr(k)} {chr(v)}' for k, v in sorted(pairs.items())]
    lines.append('};')
    return '\n'.join(lines)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description='Writes the Traditional/Simplified character pairs.')
    parser.add_argument('--unicode-dir', default='/usr/share/unicode', type=pathlib.Path)
    parser.add_argument('--output', default=root / 'engine' / 'codeconv_pairs.inc', type=pathlib.Path)
    args = parser.parse_args()

    variants, header = read_unihan(args.unicode_dir / 'Unihan_Variants.txt.bz2',
                                   {'kSimplifiedVariant', 'kTraditionalVariant'})
    mappings, _ = read_unihan(args.unicode_dir / 'Unihan_OtherMappings.txt.bz2', {'kBigFive', 'kGB0'})
    version = next(h.split(':', 1)[1].strip() for h in header if h.startswith('Unicode version:'))
    year = next(re.search(r'\d{4}', h).group(0) for h in header if h.startswith('©'))

    to_simplified = to_simplified_pairs(variants['kSimplifiedVariant'], set(mappings['kBigFive']),
                                        set(mappings['kGB0']))
    to_traditional = to_traditional_pairs(to_simplified, variants['kTraditionalVariant'])
    check(to_simplified, to_traditional)

    notice = '\n'.join(('// ' + line).rstrip() for line in wrap_paragraphs(LICENCE.format(year=year), 107))
    text = f"""\
// Traditional/Simplified character pairs of the conversion maps (engine/codeconv.cpp).
// Generated by tools/gen_codeconv_pairs.py from the Unihan database, Unicode {version} (Unihan_Variants.txt,
// Unihan_OtherMappings.txt as installed by Debian's unicode-data package): a selection of its
// kSimplifiedVariant and kTraditionalVariant data, limited to Big5 and GB 2312 characters and changed by a
// short list of overrides. Do not edit by hand; change the generator and run it again.
//
{notice}

// Traditional to Simplified: {len(to_simplified)} pairs.
{format_pairs('kToSimplifiedPairs', to_simplified)}

// Simplified to Traditional: {len(to_traditional)} pairs.
{format_pairs('kToTraditionalPairs', to_traditional)}
"""
    args.output.write_text(text, encoding='utf-8')
    print(f'{args.output}: {len(to_simplified)} Traditional to Simplified pairs, '
          f'{len(to_traditional)} Simplified to Traditional pairs', file=sys.stderr)


if __name__ == '__main__':
    main()
