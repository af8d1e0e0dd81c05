#!/bin/sh
# Makes a program's man page from its --help answer (man/usage_to_man.awk), and its gzip form
# for installing:
#   make_man_page.sh PAGE PACKAGE VERSION_FILE SUMMARY SEE_ALSO DOCS -- COMMAND [ARGUMENT ...]
# PAGE is the page to write, NAME.1 (with NAME.1.gz beside it); COMMAND is the program, or an
# emulator and the program, to which --help is added. An empty SUMMARY takes the first
# sentence of the usage. Each file is replaced whole.
set -eu

[ $# -ge 8 ] && [ "$7" = "--" ] || {
    echo "usage: make_man_page.sh PAGE PACKAGE VERSION_FILE SUMMARY SEE_ALSO DOCS -- COMMAND..." >&2
    exit 2
}
page=$1 package=$2 version_file=$3 summary=$4 see_also=$5 docs=$6
shift 7
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$page" .1)

usage=$page.usage
trap 'rm -f "$usage" "$page.part" "$page.gz.part"' EXIT
if ! "$@" --help >"$usage"; then
    echo "make_man_page.sh: $name --help failed" >&2
    exit 1
fi
IFS= read -r version <"$version_file"

NAME=$name PACKAGE=$package VERSION=$version SUMMARY=$summary SEE_ALSO=$see_also DOCS=$docs \
    awk -f "$here/usage_to_man.awk" <"$usage" >"$page.part"
gzip -9n <"$page.part" >"$page.gz.part"
mv -f "$page.part" "$page"
mv -f "$page.gz.part" "$page.gz"
