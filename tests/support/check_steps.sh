# Shared by the shell checks: a temporary work folder removed at exit, fail() that counts a
# failed check and goes on, and finish() that ends with the count. Sourced, not run.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# finish WHAT PASSED_LINE: status 1 with the count of failed checks, else the line and status 0.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures $1 failed" >&2
        exit 1
    fi
    echo "$2"
    exit 0
}

# emulated PROGRAM: the path that starts a built PROGRAM. Under HYDRO_TEST_EMULATOR (the
# cross-built tests, without binfmt_misc to start them) a script in the work folder that starts
# it through the emulator; else PROGRAM itself.
emulated() {
    if [ -z "${HYDRO_TEST_EMULATOR:-}" ]; then
        printf '%s\n' "$1"
        return
    fi
    local script=$work/emulated/${1##*/} squote="'\\''"
    mkdir -p "$work/emulated"
    printf "#!/bin/sh\nexec '%s' '%s' \"\$@\"\n" "${HYDRO_TEST_EMULATOR//\'/$squote}" \
        "${1//\'/$squote}" >"$script"
    chmod +x "$script"
    printf '%s\n' "$script"
}
