#!/usr/bin/python3
"""The peer of the tokenizer benchmark: Python's own html.parser over the
same file (read as Windows-1252, as the viewer reads 8-bit text), with
character references resolved. Prints the seconds the parse took, best of
the given number of runs, so interpreter start-up is not counted."""
import html.parser
import sys
import time


class Counter(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.symbols = 0

    def handle_starttag(self, tag, attrs):
        self.symbols += 1

    def handle_endtag(self, tag):
        self.symbols += 1

    def handle_data(self, data):
        self.symbols += 1


def main():
    text = open(sys.argv[1], encoding="cp1252", errors="replace").read()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        p = Counter()
        p.feed(text)
        p.close()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"{best:.6f} {p.symbols}")


if __name__ == "__main__":
    main()
