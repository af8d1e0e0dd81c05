# Turns a program's usage text (its --help answer) into a section-1 man page. The usage's shape:
#   usage: NAME ARGUMENTS      the synopsis; indented lines right after it continue it
#   Heading:                   a section, alone on its line ...
#   Exit status: text          ... or a capitalised heading of up to three words before text
#     TERM  text               an entry: indented, two blanks or more between term and text;
#           more text          deeper lines go on with the entry's text (a term alone on its
#                              line takes its text from the deeper lines below it)
#   other lines                paragraphs, with blank lines between them
# Lines before the first heading are the DESCRIPTION. The values come from the environment,
# not from awk -v, which would read escapes in them: NAME, PACKAGE, VERSION, SUMMARY (the NAME
# line; without it the description's first sentence), SEE_ALSO (other pages, blank-separated)
# and DOCS (a sentence on where the README is).

# Roff of plain text: backslashes and hyphens escaped, so that options copy as typed.
function roff(text,    out, i, c) {
    out = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\") out = out "\\e"
        else if (c == "-") out = out "\\-"
        else out = out c
    }
    return out
}

# One text line of the page; a leading dot or quote would make it a request.
function emit(line) {
    if (line ~ /^[.']/) line = "\\&" line
    print line
}

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

function section(title) {
    title = toupper(title)
    print (title ~ / / ? ".SH \"" title "\"" : ".SH " title)
    in_entry = 0
    paragraph_open = 0
    need_break = 0
}

function paragraph_line(text) {
    if (need_break) print ".PP"
    need_break = 0
    paragraph_open = 1
    emit(roff(trim(text)))
}

function entry(term, text, indent) {
    print ".TP"
    emit("\\fB" roff(trim(term)) "\\fR")
    if (trim(text) != "") emit(roff(trim(text)))
    in_entry = 1
    entry_indent = indent
    paragraph_open = 1
}

# The description's first sentence, as a NAME line reads: lower case first, no full stop.
function first_sentence(    i, text, at) {
    text = ""
    for (i = 1; i <= count && lines[i] !~ /^[ \t]*$/ && lines[i] !~ /:$/; i++) {
        text = text " " lines[i]
    }
    text = trim(text)
    at = index(text, ". ")
    if (at > 0) text = substr(text, 1, at)
    sub(/\.$/, "", text)
    if (substr(text, 2, 1) ~ /[a-z]/) text = tolower(substr(text, 1, 1)) substr(text, 2)
    return text
}

function body_line(line,    indent, rest, gap, heading) {
    if (line ~ /^[ \t]*$/) {
        in_entry = 0
        if (paragraph_open) need_break = 1
        paragraph_open = 0
        return
    }
    match(line, /^ */)
    indent = RLENGTH
    if (indent == 0 && line ~ /^[A-Za-z][A-Za-z ]*:$/) {
        section(substr(line, 1, length(line) - 1))
        return
    }
    if (indent == 0 && match(line, /^[A-Z][A-Za-z]*( [A-Za-z]+)?( [A-Za-z]+)?: /)) {
        heading = substr(line, 1, RLENGTH - 2)
        rest = substr(line, RLENGTH + 1)
        section(heading)
        paragraph_line(rest)
        return
    }
    if (indent > 0 && in_entry && indent > entry_indent) {
        emit(roff(trim(line)))
        return
    }
    if (indent > 0) {
        rest = substr(line, indent + 1)
        gap = index(rest, "  ")
        if (gap > 0) entry(substr(rest, 1, gap - 1), substr(rest, gap), indent)
        else entry(rest, "", indent)
        return
    }
    if (in_entry) need_break = 1
    in_entry = 0
    paragraph_line(line)
}

BEGIN {
    name = ENVIRON["NAME"]
    state = "start"
    count = 0
}

{ sub(/\r$/, "") }

state == "start" {
    if (tolower(substr($0, 1, 7)) != "usage: ") {
        print "usage_to_man: the usage does not begin with \"usage: \"" > "/dev/stderr"
        failed = 1
        exit 1
    }
    synopsis = trim(substr($0, 8))
    state = "synopsis"
    next
}

state == "synopsis" && /^[ \t]+[^ \t]/ {
    synopsis = synopsis " " trim($0)
    next
}

{
    state = "body"
    lines[++count] = $0
}

END {
    if (failed) exit 1
    if (state == "start") {
        print "usage_to_man: no usage text" > "/dev/stderr"
        exit 1
    }
    print ".\\\" Made from \"" name " --help\" by man/make_man_page.sh: change the usage, not this page."
    print ".TH " toupper(name) " 1 \"\" \"" ENVIRON["PACKAGE"] " " ENVIRON["VERSION"] "\" \"User Commands\""

    summary = ENVIRON["SUMMARY"]
    # Blank lines after the synopsis open no paragraph.
    start = 1
    while (start <= count && lines[start] ~ /^[ \t]*$/) start++
    if (summary == "") {
        for (i = start; i <= count; i++) lines[i - start + 1] = lines[i]
        count = count - start + 1
        start = 1
        summary = first_sentence()
    }
    print ".SH NAME"
    emit(roff(name) " \\- " roff(summary))

    arguments = synopsis
    if (!sub(/^[^ ]+ +/, "", arguments)) arguments = ""
    print ".SH SYNOPSIS"
    emit("\\fB" roff(name) "\\fR" (arguments == "" ? "" : " " roff(arguments)))

    section("DESCRIPTION")
    for (i = start; i <= count; i++) body_line(lines[i])

    n = split(ENVIRON["SEE_ALSO"], pages, " ")
    k = 0
    for (i = 1; i <= n; i++) if (pages[i] != name) others[++k] = pages[i]
    if (k > 0 || ENVIRON["DOCS"] != "") {
        section("SEE ALSO")
        for (i = 1; i <= k; i++) print ".BR " roff(others[i]) " (1)" (i < k ? "," : "")
        if (ENVIRON["DOCS"] != "") {
            if (k > 0) print ".PP"
            emit(roff(ENVIRON["DOCS"]))
        }
    }
}
