# bash completion of ovinfo: its commands, their actions, options and files.
_ovinfo() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="screens edid find profile gamma dump-machine help"
    local options="--machine --json --verbose --hold --screen --help --version --gamma --file --point --monitor --save"
    COMPREPLY=()
    case $prev in
        --machine|--file|--save) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --screen|--gamma|--point|--monitor) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The command and its action: the first words that are no option or
    # value of one.
    local i command= action=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --machine|--file|--save|--screen|--gamma|--point|--monitor) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; elif [[ -z $action ]]; then action=${COMP_WORDS[i]}; fi ;;
        esac
    done
    case $command in
        "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        help) [[ -z $action ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        profile)
            if [[ -z $action ]]; then COMPREPLY=($(compgen -W "get set install clear" -- "$cur"))
            elif [[ $action == set || $action == install ]]; then COMPREPLY=($(compgen -f -- "$cur")); fi ;;
        gamma)
            if [[ -z $action ]]; then COMPREPLY=($(compgen -W "get set load verify reset" -- "$cur"))
            elif [[ $action == load || $action == verify ]]; then COMPREPLY=($(compgen -f -- "$cur")); fi ;;
        edid|dump-machine) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -o filenames -F _ovinfo ovinfo
