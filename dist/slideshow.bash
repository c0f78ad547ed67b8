# bash completion for slideshow
_slideshow() {
    local cur prev words cword
    _init_completion || return
    case $prev in
        --record) _filedir '@(mp4|mkv|wav|flac)'; return ;;
        --frames) _filedir -d; return ;;
        --timeline | --screenshot | --window-shot) _filedir png; return ;;
        --module) _filedir '@(mxm|xm|s3m|it|mod)'; return ;;
        --trace) _filedir; return ;;
        --size) COMPREPLY=($(compgen -W '640x480 960x720 1280x960 1440x1080 1920x1080' -- "$cur")); return ;;
        --gus-port) COMPREPLY=($(compgen -W '210 220 230 240 250 260' -- "$cur")); return ;;
        --env) COMPREPLY=($(compgen -W 'ULTRASND=' -- "$cur")); compopt -o nospace; return ;;
        --format) COMPREPLY=($(compgen -W 'mp4 mkv wav flac' -- "$cur")); return ;;
        --max-seconds | --dpmi-memory | --gain) return ;;
    esac
    COMPREPLY=($(compgen -W '--help --version --headless --record --frames --timeline --screenshot
        --window-shot --size --module --trace --max-seconds --gus-port --no-gus --env --dpmi-memory --format --gain' -- "$cur"))
}
complete -F _slideshow slideshow
