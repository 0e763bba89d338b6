#!/usr/bin/env bash
# bash completion of morvel-batch, run as bash runs it: the script sourced, COMP_WORDS
# and COMP_CWORD set, _morvel_batch called, COMPREPLY read. Printers come from a stand-in
# lpstat, profiles from a Printers.ini, files from a folder made here.
#   completion_test.sh COMPLETION_SCRIPT MORVEL_BATCH
set -uo pipefail

script=$(realpath "$1")
batch=$(realpath "$2")

source "$(dirname "$0")/testlib.sh"

mkdir -p "$work/bin" "$work/files/photos" "$work/settings" "$work/home/.config/Morvel"
cat >"$work/bin/lpstat" <<'EOF'
#!/bin/sh
[ "$1" = -e ] && printf 'Card_Printer\nOffice_Laser\n'
EOF
chmod +x "$work/bin/lpstat"
printf '[Card_Printer]\norigin=paper\n\n[Old_Laser]\npaper=A4\n' >"$work/settings/Printers.ini"
printf '[Home_Printer]\n' >"$work/home/.config/Morvel/Printers.ini"
(cd "$work/files" && touch staff.csv STAFF2.CSV notes.txt hr.xls hr.XLSX hr.ods cards.pdf photo.jpg "with space.csv")

# The completions of the words given (the last one is being completed), sorted, joined
# by commas.
complete_words() {
    (cd "$work/files" && HOME="$work/home" PATH="$work/bin:$PATH" bash -c '
        source "$0" || exit 1
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        _morvel_batch
        printf "%s\n" "${COMPREPLY[@]}"' "$script" morvel-batch "$@") | LC_ALL=C sort | paste -sd,
}

# words | the completions expected, by commas
cases=(
    "|calibration,cards,check,import,normalise,print,register,--help,--version"
    "c|calibration,cards,check"
    "--|--help,--version"
    "check --f|--format"
    "check --format |json,text"
    "check --format=|json,text"
    "check --format=j|json"
    "print --side |back,both,front"
    "print --side b|back,both"
    "cards --duplex |long,off,short"
    "cards --origin p|paper,printable"
    "normalise --encoding |auto,cp1251,utf-16,utf-8"
    "cards --paper |A4,CR80,Letter"
    "print --printer |Card_Printer,Office_Laser"
    "print --printer O|Office_Laser"
    "cards --profile |Card_Printer,Home_Printer,Office_Laser"
    "cards --settings ../settings --profile |Card_Printer,Office_Laser,Old_Laser"
    "import |hr.XLSX,hr.ods,hr.xls,photos"
    "import hr|hr.XLSX,hr.ods,hr.xls"
    "import hr.xls -o |STAFF2.CSV,notes.txt,photos,staff.csv,with space.csv"
    "check |STAFF2.CSV,notes.txt,photos,staff.csv,with space.csv"
    "print --printer Card_Printer --rows 1-3 s|staff.csv"
    "cards -o |cards.pdf,photos"
    "calibration --output |cards.pdf,photos"
    "cards staff.csv --photos |photos"
    "register |--help,export,list,refresh"
    "register list --format |csv,json,text"
    "register list --s|--settings,--since"
    "register export -o |STAFF2.CSV,notes.txt,photos,staff.csv,with space.csv"
    "print staff.csv --reason |changed,damaged,lost,other"
    "cards --rows |"
    "print --back-text |"
    "frobnicate |"
)
for case in "${cases[@]}"; do
    read -r -a words <<<"${case%%|*}"
    [[ ${case%%|*} == *" " || -z ${case%%|*} ]] && words+=("")
    # "--format=" reaches the completion as "--format" "=" and what follows.
    if [[ ${words[-1]} == *=* ]]; then
        last=${words[-1]}
        unset 'words[-1]'
        words+=("${last%%=*}" "=")
        [ -n "${last#*=}" ] && words+=("${last#*=}")
    fi
    expected=$(tr ',' '\n' <<<"${case#*|}" | LC_ALL=C sort | paste -sd,)
    got=$(complete_words "${words[@]}")
    [ "$got" = "$expected" ] || fail "morvel-batch ${case%%|*}<TAB>: got '$got', expected '$expected'"
done

# Every command of the tool's help, and every option of each command's help, is offered.
commands=$("$batch" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in morvel-batch --help"
offered=",$(complete_words ""),"
for command in $commands; do
    [[ $offered == *",$command,"* ]] || fail "the completion does not offer the command $command"
    options=$("$batch" "$command" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+$')
    offered_options=",$(complete_words "$command" "--"),"
    for option in $options; do
        [[ $offered_options == *",$option,"* ]] || fail "the completion does not offer $command $option"
    done
done

finish completion
