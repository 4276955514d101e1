# bash completion for veldrix-cli                          -*- shell-script -*-
# Options complete from the list below (a test keeps it in step with --help);
# a value is completed after the options that take one, and a folder anywhere else.

_veldrix_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -t | --type)
            # The file type box's own items; any other pattern may be typed. Matched
            # by hand, as compgen -W would expand the patterns against the folder.
            local type
            for type in '*.*' '*.txt' '*.doc' '*.docx'; do
                [[ $type == "$cur"* ]] && COMPREPLY+=("$type")
            done
            return
            ;;
        -f | --find | -r | --replace)
            return
            ;;
        --convert-from)
            COMPREPLY=($(compgen -W "GBK GB18030 BIG5 SHIFT_JIS EUC-JP EUC-KR CP437 windows-1252 UTF-8" -- "$cur"))
            return
            ;;
        --normalize)
            COMPREPLY=($(compgen -W "NFC NFD" -- "$cur"))
            return
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "1 2 4 8" -- "$cur"))
            return
            ;;
        -h | --help | -V | --version | --history | --undo)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        local options="--subdirs --match-case --regex --folders --number-per-folder --convert-from --normalize --detect --type --find --replace --dry-run --full-paths --jobs --null --json --no-record --undo --undo= --history --help --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir -d
} &&
    complete -F _veldrix_cli veldrix-cli

# ex: filetype=sh
