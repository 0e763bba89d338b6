# bash completion for morvel-batch                                -*- shell-script -*-
# Commands, their options, the values an option takes (printer names from lpstat -e,
# printer profiles from Printers.ini), and files by what each command reads or writes.
# Self-contained: it needs nothing of the bash-completion package but its loader.

# The commands, and the options of each (every command also takes --help and --quiet).
# A new command or option goes here, in _morvel_batch_takes_value when it takes a value,
# and in the values of _morvel_batch when they can be listed.
_morvel_batch_commands="import normalise cards print check calibration register"

_morvel_batch_options()
{
    local card="--rows --side --back-text --settings --photos --encoding --code --code-field"
    local page="--sample --fronts-first --strict"
    local profile="--origin --offset --paper --landscape --duplex --back-rotated"
    case $1 in
        import) echo "-o --output" ;;
        normalise) echo "-o --output --keep-extra --no-title-space --initial --encoding" ;;
        cards) echo "-o --output --dpi --profile $card $page $profile" ;;
        print) echo "--printer --copies $card $page $profile --register --reason --note --skip-issued" ;;
        check) echo "--dpi --printer --format $card" ;;
        calibration) echo "-o --output --printer --profile --dpi --side --settings $profile" ;;
        register) _morvel_batch_register_options "$2" ;;
        *) return 1 ;;
    esac
    echo "--help --quiet"
}

# The options of a register command (list, export or refresh): its own and the register's.
_morvel_batch_register_options()
{
    case $1 in
        list) echo "--format --number --since --until" ;;
        export) echo "-o --output --number --since --until" ;;
        refresh) ;;
        *) return 0 ;;
    esac
    echo "--register --settings"
}

# The options that take a value: the word after one of them is its value.
_morvel_batch_takes_value()
{
    case $1 in
        -o | --output | --dpi | --profile | --printer | --copies | --format | --rows | --side | \
            --back-text | --settings | --photos | --encoding | --origin | --offset | --paper | --duplex | \
            --register | --reason | --note | --number | --since | --until | --code | --code-field)
            return 0 ;;
    esac
    return 1
}

# Adds to COMPREPLY the folders, and the files whose extension (any letter case) is one
# of the |-separated `extensions` (none: folders only), that start with `cur`.
_morvel_batch_files()
{
    local extensions=$1 cur=$2 name lower
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -d -- "$cur"))
    [[ $extensions ]] || return 0
    for name in $(compgen -f -- "$cur"); do
        [[ -d $name ]] && continue
        lower=${name,,}
        [[ $lower == *.@($extensions) ]] && COMPREPLY+=("$name")
    done
}

# The printers the print system knows.
_morvel_batch_printers()
{
    lpstat -e 2>/dev/null
}

# The sections of Printers.ini in the settings folder: --settings DIR on the line, else
# the user's folder.
_morvel_batch_profiles()
{
    local dir=${XDG_CONFIG_HOME:-$HOME/.config}/Morvel i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ ${COMP_WORDS[i]} == --settings ]] && dir=${COMP_WORDS[i + 1]}
    done
    dir=${dir/#\~/$HOME}
    [[ -r $dir/Printers.ini ]] && sed -n 's/^[[:space:]]*\[\(.*\)\][[:space:]]*$/\1/p' "$dir/Printers.ini"
}

_morvel_batch()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]} option=

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$_morvel_batch_commands --help --version" -- "$cur"))
        return 0
    fi
    _morvel_batch_options "$command" >/dev/null || return 0
    # register takes a command of its own: list, export or refresh.
    local sub=
    if [[ $command == register ]]; then
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "list export refresh --help" -- "$cur"))
            return 0
        fi
        sub=${COMP_WORDS[2]}
    fi

    # The option whose value is wanted: the word before, or, as "--side=b" reaches us
    # as "--side" "=" "b", the word before the "=".
    if [[ $cur == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif _morvel_batch_takes_value "${COMP_WORDS[COMP_CWORD - 1]}"; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    case $option in
        --side) COMPREPLY=($(compgen -W "front back both" -- "$cur")) ;;
        --encoding) COMPREPLY=($(compgen -W "auto utf-8 utf-16 cp1251" -- "$cur")) ;;
        --code) COMPREPLY=($(compgen -W "qr datamatrix pdf417 aztec code128 code39 none" -- "$cur")) ;;
        --code-field) COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur")) ;;
        --format)
            case $command in
                register) COMPREPLY=($(compgen -W "text csv json" -- "$cur")) ;;
                *) COMPREPLY=($(compgen -W "text json" -- "$cur")) ;;
            esac
            ;;
        --reason) COMPREPLY=($(compgen -W "lost damaged changed other" -- "$cur")) ;;
        --register) _morvel_batch_files "sqlite|db" "$cur" ;;
        --origin) COMPREPLY=($(compgen -W "printable paper" -- "$cur")) ;;
        --duplex) COMPREPLY=($(compgen -W "long short off" -- "$cur")) ;;
        --paper) COMPREPLY=($(compgen -W "A4 Letter CR80" -- "$cur")) ;;
        --printer) COMPREPLY=($(compgen -W "$(_morvel_batch_printers)" -- "$cur")) ;;
        --profile) COMPREPLY=($(compgen -W "$({ _morvel_batch_profiles; _morvel_batch_printers; } | sort -u)" -- "$cur")) ;;
        --settings | --photos) _morvel_batch_files "" "$cur" ;;
        -o | --output)
            case $command in
                import | normalise | register) _morvel_batch_files "csv|txt" "$cur" ;;
                *) _morvel_batch_files "pdf" "$cur" ;;
            esac
            ;;
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$(_morvel_batch_options "$command" "$sub")" -- "$cur"))
            else
                case $command in
                    import) _morvel_batch_files "xls|xlsx|ods" "$cur" ;;
                    normalise | cards | print | check) _morvel_batch_files "csv|txt" "$cur" ;;
                esac
            fi
            ;;
    esac
    # Any other option's value (rows, texts, numbers) is the user's to type.
    return 0
}

complete -F _morvel_batch morvel-batch
