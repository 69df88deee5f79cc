"""Every relative link and image of the documentation points at a file of
the checkout, and every #anchor at a heading of the page it names, so that
moving a file or renaming a heading cannot leave a dead link behind. The
front page also links every page of docs/.

    python3 check_links.py REPOSITORY
"""
import re
import sys
import unicodedata
from pathlib import Path

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """The anchor a heading gets: lower case, punctuation dropped, spaces as hyphens."""
    text = CODE_SPAN.sub(lambda m: m.group(0).strip("`"), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text).lower()
    kept = "".join(c for c in text
                   if c in " -_" or unicodedata.category(c)[0] in "LN")
    return kept.replace(" ", "-")


def anchors(page):
    found, seen = set(), {}
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        m = HEADING.match(line)
        if m:
            base = slug(m.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(page):
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for m in LINK.finditer(CODE_SPAN.sub("", line)):
            yield number, m.group(1)


def main(root):
    root = Path(root).resolve()
    pages = [root / "README.md", *sorted((root / "docs").rglob("*.md")),
             *sorted((root / "src").rglob("*.md"))]
    faults, cache = [], {}
    for page in pages:
        for number, target in links(page):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue  # a URL or mailto: not checked here
            path, _, anchor = target.partition("#")
            where = f"{page.relative_to(root)}:{number}: {target}"
            dest = (page.parent / path).resolve() if path else page
            if not dest.exists():
                faults.append(f"{where}: no such file")
                continue
            if root not in dest.parents and dest != root:
                faults.append(f"{where}: outside the repository")
                continue
            if anchor:
                if dest.suffix != ".md":
                    faults.append(f"{where}: an anchor into a file that is not a page")
                    continue
                if dest not in cache:
                    cache[dest] = anchors(dest)
                if anchor not in cache[dest]:
                    faults.append(f"{where}: {dest.relative_to(root)} has no heading #{anchor}")
    front = {(root / t.partition("#")[0]).resolve() for _, t in links(root / "README.md")}
    for page in sorted((root / "docs").glob("*.md")):
        if page not in front:
            faults.append(f"README.md: does not link {page.relative_to(root)}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(pages)} pages, every link resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
