"""Every shell example of the documentation that runs the tool prints what
the page shows: an indented block whose first line is `$ tovi ...` (with
`\\` continuing it) is run from the top of the checkout, and its standard
output must be the block's remaining lines (the tool's notes on standard
error are not shown there).

    python3 check_examples.py REPOSITORY TOOL
"""
import shlex
import subprocess
import sys
from pathlib import Path


def blocks(text):
    """The indented blocks of a page, each as its lines without the indent."""
    block = []
    for line in text.splitlines() + [""]:
        if line.startswith("    ") or (block and not line.strip()):
            block.append(line[4:])
        else:
            while block and not block[-1].strip():
                block.pop()
            if block:
                yield block
            block = []


def examples(text):
    for block in blocks(text):
        if not block[0].startswith("$ tovi "):
            continue
        command, rest = block[0][2:], block[1:]
        while command.endswith("\\") and rest:
            command = command[:-1] + " " + rest[0].strip()
            rest = rest[1:]
        yield command, rest


def main(root, tool):
    root = Path(root)
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    faults, count = [], 0
    for page in pages:
        for command, shown in examples(page.read_text(encoding="utf-8")):
            count += 1
            argv = [tool] + shlex.split(command)[1:]
            run = subprocess.run(argv, cwd=root, capture_output=True, text=True)
            printed = run.stdout.rstrip("\n").splitlines()
            if run.returncode != 0 or [l.rstrip() for l in printed] != [l.rstrip() for l in shown]:
                faults.append(f"{page.relative_to(root)}: `{command}` (status {run.returncode}) printed\n"
                              + run.stdout + run.stderr + "\nwhere the page shows\n" + "\n".join(shown))
    for fault in faults:
        print(fault)
    if count == 0:
        print("no examples of the tool found")
        return 1
    if not faults:
        print(f"{count} examples print what their pages show")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
