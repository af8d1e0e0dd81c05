#!/usr/bin/env bash
# The man pages made from the usages: each page renders without a warning, carries the build's
# version, and says every word of its program's --help in the same order (nothing lost or
# swallowed by roff); the generator keeps text that roff would take as requests or escapes, and
# a usage it cannot use leaves no page.
#   check_man_pages.sh MAKE_MAN_PAGE MAN_DIR VERSION_FILE NAME=COMMAND...
set -u

make_man_page=${1:?make_man_page.sh} man_dir=${2:?man folder} version_file=${3:?version file}
shift 3

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

if ! command -v groff >/dev/null 2>&1; then
    echo "check_man_pages.sh: skipped: groff is not installed"
    exit 0
fi
version=$(head -n 1 "$version_file")

# COMMAND --help; a compiled program through the cross build's emulator, where there is one.
help_of() {
    if [ -n "${HYDRO_TEST_EMULATOR:-}" ] && [ "$(head -c 2 "$1")" != '#!' ]; then
        "$HYDRO_TEST_EMULATOR" "$1" --help
    else
        "$1" --help
    fi
}

# One word a line, in lower case and without a colon at its end (a heading's in the usage).
words() {
    tr -s '[:space:]' '\n' | sed 's/:$//' | tr '[:upper:]' '[:lower:]' | sed '/^$/d'
}
# The page as a reader sees it, without hyphenation.
rendered_words() {
    groff -man -Tutf8 -P-cbou -rHY=0 -rLL=300n "$1" 2>/dev/null | words
}
# The usage without its "usage:".
usage_words() {
    tail -c +8 "$1" | words
}
# Whether the words of file 1 appear in file 2 in the same order; the first missing one if not.
missing_word() {
    awk 'NR == FNR { want[++n] = $0; next }
         i < n && $0 == want[i + 1] { i++ }
         END { if (i < n) { print want[i + 1]; exit 1 } }' "$1" "$2"
}

# check_page PAGE USAGE LABEL: renders cleanly and keeps every word of USAGE.
check_page() {
    local page=$1 usage=$2 label=$3 warnings
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$label: groff warns: $warnings"
    usage_words "$usage" >"$work/want"
    rendered_words "$page" >"$work/have"
    local lost
    lost=$(missing_word "$work/want" "$work/have") ||
        fail "$label: the page lost the usage's words from '$lost' on"
}

for pair in "$@"; do
    name=${pair%%=*} command=${pair#*=}
    page=$man_dir/$name.1
    if [ ! -s "$page" ] || [ ! -s "$page.gz" ]; then
        fail "$name: no page $page and $page.gz"
        continue
    fi
    gzip -dc "$page.gz" | cmp -s - "$page" || fail "$name: $page.gz is not $page"
    grep -qF ".TH ${name^^} 1 \"\" \"hydro-exercises $version\"" "$page" ||
        fail "$name: the page's title does not carry the version $version"
    grep -q "^${name//-/\\\\-} \\\\- [a-z]" "$page" || fail "$name: no NAME line"
    help_of "$command" >"$work/$name.usage" || fail "$name --help failed"
    check_page "$page" "$work/$name.usage" "$name"
done

# A usage of what roff would take for requests, escapes and fonts.
cat >"$work/tricky" <<'EOF'
#!/bin/sh
cat <<'USAGE'
usage: tricky [-x] FILE
Does tricky things to C:\temp\new and to 'quoted' names.
.SH that stays text
'quote at the start

Files:
  .hidden      a file whose name begins with a dot
  back\slash   a name with \fB in it
  -n, --name NAME
               a term alone, its text below it
Exit status: 0; \n is not a newline.
USAGE
EOF
chmod +x "$work/tricky"
if ! sh "$make_man_page" "$work/tricky.1" hydro-exercises "$version_file" "" "tricky soilcol" \
        "See the README." -- "$work/tricky" 2>"$work/tricky.err"; then
    fail "a usage with roff's own characters: no page: $(cat "$work/tricky.err")"
else
    "$work/tricky" --help >"$work/tricky.usage"
    check_page "$work/tricky.1" "$work/tricky.usage" "a usage with roff's own characters"
    grep -q '^\.SH FILES$' "$work/tricky.1" || fail "the heading 'Files:' made no section"
    grep -q '^\.SH "EXIT STATUS"$' "$work/tricky.1" || fail "'Exit status: ...' made no section"
    grep -q '^\.BR soilcol (1)$' "$work/tricky.1" || fail "no SEE ALSO of the other page"
    grep -q '^tricky \\- does tricky things' "$work/tricky.1" ||
        fail "the NAME line is not the usage's first sentence"
fi

# Usages that make no page, and leave none behind.
printf '#!/bin/sh\necho "usage: broken"; exit 3\n' >"$work/failing"
printf '#!/bin/sh\necho "broken: no usage line"\n' >"$work/shapeless"
chmod +x "$work/failing" "$work/shapeless"
for bad in failing shapeless; do
    if sh "$make_man_page" "$work/$bad.1" hydro-exercises "$version_file" "" "" "" -- \
            "$work/$bad" 2>/dev/null; then
        fail "$bad --help: a page was made"
    fi
    for f in "$work/$bad.1" "$work/$bad.1.gz" "$work/$bad.1.part" "$work/$bad.1.usage"; do
        [ ! -e "$f" ] || fail "$bad --help left $f"
    done
done

finish "check(s)" "man pages: rendered cleanly, every word of each usage kept, bad usages refused"
