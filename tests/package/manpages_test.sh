#!/usr/bin/env bash
# The manual pages as man shows them: no warning from man or groff (what lintian reports
# as errors of a page), no line beyond 80 columns at MANWIDTH=80, and morvel-batch's page
# describing every command and option its help lists.
#   manpages_test.sh MAN_DIR MORVEL_BATCH
set -uo pipefail

dir=$1
batch=$2
source "$(dirname "$0")/testlib.sh"

export LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING=

for name in morvel morvel-batch; do
    page="$dir/$name.1.gz"
    [ -f "$page" ] || { fail "no manual page $page"; continue; }
    # As lintian runs it.
    warnings=$(MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name.1: $warnings"
    text=$(man -l "$page")
    long=$(grep -n '.\{81,\}' <<<"$text")
    [ -z "$long" ] || fail "$name.1 runs past 80 columns:"$'\n'"$long"
    [[ $text == *"NAME"*"SYNOPSIS"*"DESCRIPTION"* ]] || fail "$name.1 lacks NAME, SYNOPSIS or DESCRIPTION"
done

text=$(man -l "$dir/morvel.1.gz")
for word in --help --version Morvel.ini Dim.ini Printers.ini Options.ini '~/.config/Morvel'; do
    [[ $text == *"$word"* ]] || fail "morvel.1 does not mention $word"
done

text=$(man -l "$dir/morvel-batch.1.gz")
page=$(gzip -dc "$dir/morvel-batch.1.gz")
commands=$("$batch" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in morvel-batch --help"
for command in $commands; do
    grep -qx "\.SS $command" <<<"$page" || fail "morvel-batch.1 has no section on $command"
    for option in $("$batch" "$command" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+$'); do
        [[ $text == *"$option"* ]] || fail "morvel-batch.1 does not describe $command $option"
    done
done

finish manual pages
