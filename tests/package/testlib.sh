# What the package's test scripts share: a private folder, removed when the script ends,
# and failures counted rather than ending the script at the first.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the script: status 1 after any failure, else a line saying what passed.
finish() {
    [ "$failures" -eq 0 ] || exit 1
    echo "$* passed"
}
