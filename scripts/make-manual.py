#!/usr/bin/env python3
"""Makes the manual pages docs/dialfee.1 and docs/linejoin.1 and the plain-text manual
docs/DIALFEE.DOC from the one source docs/manual.md.

    scripts/make-manual.py           writes the three files
    scripts/make-manual.py --check   fails when a file differs from what the source makes,
                                     or when groff warns about a manual page

The source is a small Markdown subset:
    # name(1) -- summary            a page (the front matter lines "date:" and "source:"
                                    come first in the file)
    ## HEADING                      a section
    ### Heading                     a subsection
    paragraph lines                 run together; a blank line ends the paragraph
    - TERM                          a tagged paragraph: the term, then its text on the lines
      text of the term              below, indented by two blanks
    * text                          a bullet item (continued on lines indented by two)
        verbatim                    four blanks (six inside a tagged paragraph or bullet)
    **bold** and `code`             bold in the manual pages, plain in the text manual
"""
import os
import re
import subprocess
import sys
import textwrap

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE = os.path.join(ROOT, "docs", "manual.md")
WIDTH = 76


class Page:
    def __init__(self, name, section, summary):
        self.name = name
        self.section = section
        self.summary = summary
        self.blocks = []  # (kind, payload)


def parse(text):
    """The front matter and the pages, each a list of blocks: ("h2", text), ("h3", text),
    ("p", text), ("tag", (term, [blocks])), ("bullet", [blocks]), ("pre", [lines])."""
    lines = text.split("\n")
    meta = {}
    while lines and re.match(r"^[a-z]+: ", lines[0]):
        key, value = lines.pop(0).split(": ", 1)
        meta[key] = value
    pages = []
    i = 0

    def body(start, indent):
        """Blocks of the lines from start that are indented by at least indent (blank lines
        included while more such lines follow); returns the blocks and the next line."""
        chunk = []
        j = start
        while j < len(lines):
            line = lines[j]
            if line.strip() == "":
                k = j
                while k < len(lines) and lines[k].strip() == "":
                    k += 1
                if k < len(lines) and lines[k].startswith(" " * indent) and indent > 0:
                    chunk.extend([""] * (k - j))
                    j = k
                    continue
                break
            if indent > 0 and not line.startswith(" " * indent):
                break
            chunk.append(line[indent:])
            j += 1
        return blocks_of(chunk), j

    def blocks_of(chunk):
        blocks = []
        para = []

        def flush():
            if para:
                blocks.append(("p", " ".join(s.strip() for s in para)))
                para.clear()

        n = 0
        while n < len(chunk):
            line = chunk[n]
            if line.strip() == "":
                flush()
                n += 1
            elif line.startswith("    "):
                flush()
                pre = []
                while n < len(chunk) and (chunk[n].startswith("    ") or chunk[n].strip() == ""):
                    pre.append(chunk[n][4:])
                    n += 1
                while pre and pre[-1] == "":
                    pre.pop()
                blocks.append(("pre", pre))
            else:
                para.append(line)
                n += 1
        flush()
        return blocks

    page = None
    para = []

    def flush_para():
        if para:
            page.blocks.append(("p", " ".join(s.strip() for s in para)))
            para.clear()

    while i < len(lines):
        line = lines[i]
        m = re.match(r"^# (\w+)\((\d)\) -- (.*)$", line)
        if m:
            if page:
                flush_para()
            page = Page(m.group(1), m.group(2), m.group(3))
            pages.append(page)
            i += 1
        elif line.startswith("## ") or line.startswith("### "):
            flush_para()
            kind = "h2" if line.startswith("## ") else "h3"
            page.blocks.append((kind, line.split(" ", 1)[1].strip()))
            i += 1
        elif line.startswith("- "):
            flush_para()
            term = line[2:].strip()
            inner, i = body(i + 1, 2)
            page.blocks.append(("tag", (term, inner)))
        elif line.startswith("* "):
            flush_para()
            lines[i] = "  " + line[2:]
            inner, i = body(i, 2)
            page.blocks.append(("bullet", inner))
        elif line.startswith("    "):
            flush_para()
            pre = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
                pre.append(lines[i][4:])
                i += 1
            while pre and pre[-1] == "":
                pre.pop()
            page.blocks.append(("pre", pre))
        elif line.strip() == "":
            flush_para()
            i += 1
        else:
            if page is None:
                raise SystemExit("manual.md: text before the first page: " + line)
            para.append(line)
            i += 1
    if page:
        flush_para()
    return meta, pages


# ---- manual pages


def roff_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def roff_inline(text):
    out = []
    for part in re.split(r"(\*\*[^*]+\*\*|`[^`]+`)", text):
        if part.startswith("**") and part.endswith("**") and len(part) > 4:
            out.append("\\fB" + roff_escape(part[2:-2]).replace("'", "\\(aq") + "\\fR")
        elif part.startswith("`") and part.endswith("`") and len(part) > 2:
            out.append("\\fB" + roff_escape(part[1:-1]).replace("'", "\\(aq") + "\\fR")
        else:
            out.append(roff_escape(part))
    return "".join(out)


def roff_line(text):
    """A text line that roff takes as text, never as a request."""
    if text.startswith(".") or text.startswith("'"):
        return "\\&" + text
    return text


def roff_pre(lines):
    out = [".PP", ".RS 4", ".nf"]
    for line in lines:
        line = line.replace("\\", "\\e").replace("'", "\\(aq").replace("-", "\\-")
        out.append(roff_line(line) if line else "")
    out += [".fi", ".RE"]
    return out


def roff_blocks(blocks, nested):
    out = []
    first = True
    for kind, payload in blocks:
        if kind == "p":
            if not (nested and first):
                out.append(".IP" if nested else ".PP")
            out.append(roff_line(roff_inline(payload)))
        elif kind == "pre":
            if nested:
                out += [".IP", ".nf"]
                for line in payload:
                    line = line.replace("\\", "\\e").replace("'", "\\(aq").replace("-", "\\-")
                    out.append(roff_line(line) if line else "")
                out.append(".fi")
            else:
                out += roff_pre(payload)
        else:
            raise SystemExit("manual.md: nested " + kind + " is not supported")
        first = False
    return out


def roff_page(meta, page):
    out = [
        '.TH %s %s "%s" "%s" "%s"'
        % (page.name.upper(), page.section, meta["date"], meta["source"], "User Commands"),
        ".nh",
        ".ad l",
        ".SH NAME",
        "%s \\- %s" % (page.name, roff_escape(page.summary)),
    ]
    for kind, payload in page.blocks:
        if kind == "h2":
            out.append(".SH " + payload.upper())
        elif kind == "h3":
            out.append('.SS "' + payload + '"')
        elif kind == "p":
            out += [".PP", roff_line(roff_inline(payload))]
        elif kind == "pre":
            out += roff_pre(payload)
        elif kind == "tag":
            term, inner = payload
            out += [".TP", roff_line(roff_inline(term))]
            out += roff_blocks(inner, True)
        elif kind == "bullet":
            out.append(".IP \\(bu 2")
            out += roff_blocks(payload, True)
    # A section heading is followed by its first paragraph without a paragraph request.
    cleaned = []
    for line in out:
        if line == ".PP" and cleaned and (cleaned[-1].startswith(".SH") or cleaned[-1].startswith(".SS")):
            continue
        cleaned.append(line)
    return "\n".join(cleaned) + "\n"


# ---- the text manual


def plain(text):
    return re.sub(r"\*\*([^*]+)\*\*|`([^`]+)`", lambda m: m.group(1) or m.group(2), text)


def wrap(text, indent, first_indent=None):
    first = " " * (indent if first_indent is None else first_indent)
    return textwrap.fill(plain(text), WIDTH, initial_indent=first, subsequent_indent=" " * indent,
                         break_long_words=False, break_on_hyphens=False).split("\n")


def text_blocks(blocks, indent):
    out = []
    for kind, payload in blocks:
        if out:
            out.append("")
        if kind == "p":
            out += wrap(payload, indent)
        elif kind == "pre":
            out += [(" " * (indent + 4) + line).rstrip() for line in payload]
    return out


def text_page(page):
    out = []
    title = "%s(%s) - %s" % (page.name.upper(), page.section, page.summary)
    out += [title, "=" * len(title)]
    for kind, payload in page.blocks:
        out.append("")
        if kind == "h2":
            out += [payload.upper(), "-" * len(payload)]
        elif kind == "h3":
            out += ["  " + payload]
        elif kind == "p":
            out += wrap(payload, 2)
        elif kind == "pre":
            out += [("      " + line).rstrip() for line in payload]
        elif kind == "tag":
            term, inner = payload
            out += ["  " + plain(term)]
            out += text_blocks(inner, 6)
        elif kind == "bullet":
            lines = text_blocks(payload, 6)
            lines[0] = "    - " + lines[0][6:]
            out += lines
    # No run of blank lines: a heading directly follows one blank line.
    squeezed = []
    for line in out:
        if line == "" and squeezed and squeezed[-1] == "":
            continue
        squeezed.append(line)
    return squeezed


def text_manual(meta, pages):
    head = "DIALFEE.DOC - the manual of DIALFEE and LINEJOIN, " + meta["source"]
    out = [head, "=" * len(head), ""]
    out += wrap("This text is also installed as the manual pages dialfee(1) and linejoin(1): "
                "man dialfee, man linejoin.", 0)
    for page in pages:
        out += ["", ""] + text_page(page)
    return "\n".join(out) + "\n"


# ---- files


def outputs():
    with open(SOURCE, encoding="ascii") as f:
        meta, pages = parse(f.read())
    files = {}
    for page in pages:
        files["%s.%s" % (page.name, page.section)] = roff_page(meta, page)
    files["DIALFEE.DOC"] = text_manual(meta, pages)
    return files


def lint(path):
    """groff's warnings about a manual page (empty when clean)."""
    try:
        result = subprocess.run(["groff", "-ww", "-man", "-z", "-Tutf8", path],
                                capture_output=True, text=True, check=False)
    except OSError:
        return "groff is missing (scripts/install-deps.sh installs it)"
    return (result.stderr + ("" if result.returncode == 0 else "groff failed\n")).strip()


def main():
    check = sys.argv[1:] == ["--check"]
    failures = []
    for name, text in outputs().items():
        path = os.path.join(ROOT, "docs", name)
        if check:
            try:
                with open(path, encoding="ascii") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                failures.append("%s is not what docs/manual.md makes: run scripts/make-manual.py"
                                % os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
        if name.endswith(".1"):
            warnings = lint(path)
            if warnings:
                failures.append("groff warns about %s:\n%s" % (name, warnings))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
