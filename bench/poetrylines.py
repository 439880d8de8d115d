#!/usr/bin/env python3
"""Writes the poems of 全唐詩 or 全宋詩 from the npm package chinese-poetry (2.0.1, MIT licence) as plain lines
for bench/linesbook: per poem a line "title　author", then its lines. Used while no book maker is at hand.

usage: poetrylines.py CHINESE_POETRY_FOLDER tang|song OUT
"""
import glob
import json
import os
import re
import sys


def main():
    folder, kind, out = sys.argv[1:4]
    files = glob.glob(os.path.join(folder, "**", "poet.%s.*.json" % kind), recursive=True)
    files.sort(key=lambda f: int(re.search(r"\.(\d+)\.json$", f).group(1)))
    clean = lambda t: re.sub(r"[\x00-\x1f]", " ", (t or "").replace("<", "＜").replace(">", "＞").replace("&", "＆")).strip(" ")
    with open(out, "w", encoding="utf-8") as f:
        for path in files:
            with open(path, encoding="utf-8") as src:
                for poem in json.load(src):
                    f.write("%s　%s\n" % (clean(poem.get("title")) or "無題", clean(poem.get("author")) or "佚名"))
                    for line in poem.get("paragraphs") or []:
                        if clean(line):
                            f.write(clean(line) + "\n")


if __name__ == "__main__":
    main()
