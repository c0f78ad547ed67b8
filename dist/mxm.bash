# bash completion for mxm
_mxm() {
    local cur prev words cword
    _init_completion || return
    local command= i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            info | import | render | play) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'info import render play --help --version' -- "$cur"))
        return
    fi
    case $prev in
        -o | --output)
            if [[ $command == import ]]; then _filedir mxm; else _filedir '@(wav|flac)'; fi
            return ;;
        --stems) _filedir -d; return ;;
        --ticks) _filedir; return ;;
        --seconds | --rate | --loops | --fade | --gain | --subsong) return ;;
    esac
    if [[ $cur == -* ]]; then
        local options='--help'
        case $command in
            import) options+=' --output --quiet --no-fit' ;;
            render) options+=' --output --seconds --rate --loops --fade --gain --mono --stems --ticks --subsong --all-subsongs' ;;
            play) options+=' --loops --seconds --subsong' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if [[ $command == import ]]; then _filedir '@(xm|s3m|it|mod)'; else _filedir '@(mxm|xm|s3m|it|mod)'; fi
}
complete -F _mxm mxm
