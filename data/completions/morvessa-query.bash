# bash completion for morvessa-query                                  -*- shell-script -*-
_morvessa_query()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --folder)
            _filedir -d
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'text tsv json' -- "$cur"))
            return
            ;;
        --color)
            COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W 'right left' -- "$cur"))
            return
            ;;
        --by)
            COMPREPLY=($(compgen -W 'folder year' -- "$cur"))
            return
            ;;
        -C | --context | --collocates | --similar | --min-length | -m | --max-count | --max-hits | --page | --in | --since | --until | --within | --at-least)
            return
            ;;
        -h | --help | -V | -v | --version)
            return
            ;;
    esac

    # After "--" every word is the query's.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return
    done

    if [[ $cur == --*=* ]]; then
        case ${cur%%=*} in
            --format) COMPREPLY=($(compgen -W 'text tsv json' -- "${cur#*=}")) ;;
            --color) COMPREPLY=($(compgen -W 'auto always never' -- "${cur#*=}")) ;;
            --sort) COMPREPLY=($(compgen -W 'right left' -- "${cur#*=}")) ;;
            --by) COMPREPLY=($(compgen -W 'folder year' -- "${cur#*=}")) ;;
            --folder) cur=${cur#*=}; _filedir -d ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--folder --variants -c --count -C --context -m --max-count
            --max-hits --within --at-least --ignore-punctuation --in --since --until --sort --by --collocates --similar --min-length --color --page --format --explain -h --help -V --version --' -- "$cur"))
    fi
} && complete -F _morvessa_query morvessa-query
