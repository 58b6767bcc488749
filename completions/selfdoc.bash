# bash completion for selfdoc: its commands, their options as `selfdoc
# COMMAND --help` lists them, the values of options that take a word from a
# list, file names for the operands, and TSR:1 to TSR:4 and the viewer's
# options after the FILE of `selfdoc view`. tests/e2e/help_lists_test.cpp compares these lists with
# --help; a new option goes into its command's two lists below.

_selfdoc_commands="build info dump view"

# The options of each command, and those of them that take a value.
_selfdoc_options_top="-h --help --version"
_selfdoc_options_build="-o --output --encoding --strict --replace --keep-controls --lines-per-page --wrap --title
  --background --margin --colour-attr --color-attr --mono-attr --pattern-attr
  --start-in-pager --no-start-in-pager --no-print --print --no-resident --resident
  --separators --no-separators --target --stub -h --help"
_selfdoc_valued_build="-o --output --encoding --lines-per-page --wrap --title --background
  --margin --colour-attr --color-attr --mono-attr --pattern-attr --target --stub"
_selfdoc_options_info="--json -h --help"
_selfdoc_valued_info=""
_selfdoc_options_dump="--pages --encoding -h --help"
_selfdoc_valued_dump="--pages --encoding"
_selfdoc_options_view="-h --help"
# After the FILE of view: the viewer's own options (a document's --help).
_selfdoc_viewer_options="-h --help --version"
_selfdoc_valued_view=""

# The words an option's value is chosen from; nothing for a free value.
_selfdoc_values() {
  case $1:$2 in
    build:--encoding) echo "auto utf-8 cp437" ;;
    build:--target) echo "linux dos windows html" ;;
    dump:--encoding) echo "utf-8 cp437" ;;
  esac
}

_selfdoc_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
}

_selfdoc() {
  local IFS=$' \t\n'
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --name=VALUE: bash splits the word at the '='.
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  # The command is the first word that is not an option.
  local i command="" at=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; at=$i; break ;;
    esac
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$_selfdoc_options_top" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$_selfdoc_commands" -- "$cur"))
    fi
    return
  fi
  if [[ $command == help ]]; then
    ((COMP_CWORD == at + 1)) && COMPREPLY=($(compgen -W "$_selfdoc_commands" -- "$cur"))
    return
  fi
  local options_name=_selfdoc_options_$command valued_name=_selfdoc_valued_$command
  [[ $command =~ ^[a-z]+$ && -n ${!options_name+set} ]] || return
  local options=${!options_name} valued=" "${!valued_name}" "
  valued=${valued//$'\n'/ }

  # The value of the option before the cursor.
  if [[ $prev == -* && $valued == *" $prev "* ]]; then
    local values
    values=$(_selfdoc_values "$command" "$prev")
    if [[ -n $values ]]; then
      COMPREPLY=($(compgen -W "$values" -- "$cur"))
    elif [[ $prev == -o || $prev == --output || $prev == --stub ]]; then
      _selfdoc_files "$cur"
    fi
    return
  fi

  # Operands so far (words after the command that are neither options nor
  # their values): `view` passes what follows its FILE to the viewer.
  local operands=0 word skip=0
  for ((i = at + 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((skip)); then skip=0; continue; fi
    [[ $word == "=" ]] && { skip=1; continue; }
    if [[ $word == -* ]]; then
      [[ $valued == *" $word "* && ${COMP_WORDS[i + 1]} != "=" ]] && skip=1
      continue
    fi
    ((operands++))
  done
  if [[ $command == view ]] && ((operands >= 1)); then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$_selfdoc_viewer_options" -- "$cur"))
      return
    fi
    # bash also splits at ':', so complete the whole word and give back
    # what follows its last colon.
    local line=${COMP_LINE:0:COMP_POINT}
    word=${line##*[[:blank:]]}
    COMPREPLY=($(compgen -W "TSR:1 TSR:2 TSR:3 TSR:4" -- "$word"))
    if [[ $word == *:* && $COMP_WORDBREAKS == *:* ]]; then
      local colon=${word%"${word##*:}"}
      COMPREPLY=("${COMPREPLY[@]#"$colon"}")
    fi
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _selfdoc_files "$cur"
}

complete -F _selfdoc selfdoc
