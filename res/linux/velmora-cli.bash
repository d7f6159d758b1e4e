# bash completion for velmora-cli                                  -*- shell-script -*-
# Completes the commands and their subcommands, each command's options, memory slot
# names, channels, formats and file or folder names where a command takes them.
# Installed as /usr/share/bash-completion/completions/velmora-cli.

# Commands and, for the groups, their subcommands.
_velmora_cli_commands="params scene curve presets devices info dump get set read write
  backup recall save firmware password admin filters diff demo"
_velmora_cli_group_scene="show check new set"
_velmora_cli_group_presets="list show export import delete"
_velmora_cli_group_password="set clear"
_velmora_cli_group_admin="set-master clear-master"
_velmora_cli_group_filters="import export"

# Options of the program, valid before or after the command.
_velmora_cli_global="-h --help --version -q --quiet -v --verbose"

# The options of each command, by its words joined with '_'.
_velmora_cli_box="--device --wait --vhid --caedata --login --password-stdin"
_velmora_cli_opts_params="--json --raw --caedata"
_velmora_cli_opts_scene_show="--json --raw --caedata"
_velmora_cli_opts_scene_check="--json --caedata"
_velmora_cli_opts_scene_new="-o --output --force"
_velmora_cli_opts_scene_set="--caedata"
_velmora_cli_opts_curve="--channel --csv"
_velmora_cli_opts_presets_list="--json --settings"
_velmora_cli_opts_presets_show="--json --raw --settings"
_velmora_cli_opts_presets_export="--force --settings"
_velmora_cli_opts_presets_import="--allow-duplicates --settings --caedata"
_velmora_cli_opts_presets_delete="-y --yes --settings"
_velmora_cli_opts_devices="--vhid --json"
_velmora_cli_opts_info="$_velmora_cli_box --json"
_velmora_cli_opts_dump="$_velmora_cli_box --json --raw"
_velmora_cli_opts_get="$_velmora_cli_box --json --raw"
_velmora_cli_opts_set="$_velmora_cli_box --json"
_velmora_cli_opts_read="$_velmora_cli_box -o --output --name --force"
_velmora_cli_opts_write="$_velmora_cli_box --json"
_velmora_cli_opts_backup="$_velmora_cli_box --force --json"
_velmora_cli_opts_recall="$_velmora_cli_box --json"
_velmora_cli_opts_save="$_velmora_cli_box -y --yes --json"
_velmora_cli_opts_firmware="$_velmora_cli_box -y --yes --json"
_velmora_cli_opts_password_set="--device --wait --vhid --caedata --password-stdin --json"
_velmora_cli_opts_password_clear="--device --wait --vhid --caedata --password-stdin --json"
_velmora_cli_opts_admin_set_master="--caedata --password-stdin"
_velmora_cli_opts_admin_clear_master="--caedata"
_velmora_cli_opts_filters_import="--channel $_velmora_cli_box --scene --q-as-shown --settings
  --dry-run --language --apo-channel"
_velmora_cli_opts_filters_export="--channel $_velmora_cli_box --scene --q-as-shown --format
  -o --output --force"
_velmora_cli_opts_diff="$_velmora_cli_box --settings --json --raw"
_velmora_cli_opts_demo="--json --caedata"

_velmora_cli() {
  # The words as bash split them; no helper of the bash-completion package is needed.
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local -a words=("${COMP_WORDS[@]}")
  local cword=$COMP_CWORD

  # The values of options that take one.
  case $prev in
    --vhid)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    -o | --output | --settings | --caedata | --scene)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --channel)
      mapfile -t COMPREPLY < <(compgen -W "CH1 CH2 CH3 CH4 CH5 CH6" -- "$cur")
      return ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W "rew eqapo" -- "$cur")
      return ;;
    --language)
      mapfile -t COMPREPLY < <(compgen -W "en cn" -- "$cur")
      return ;;
    --apo-channel)
      mapfile -t COMPREPLY < <(compgen -W "L R C SUB RL RR SL SR" -- "$cur")
      return ;;
    --device | --wait | --name)
      return ;;
  esac

  # The command and subcommand typed so far (options and their values skipped), and
  # how many plain words (arguments) follow them.
  local command="" sub="" args=0 i word group
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      --vhid | -o | --output | --settings | --caedata | --scene | --channel | --format | \
        --language | --apo-channel | --device | --wait | --name)
        ((i++))
        continue ;;
      -*) continue ;;
    esac
    if [[ -z $command ]]; then
      command=$word
    elif [[ -z $sub ]]; then
      group=_velmora_cli_group_$command
      if [[ -n ${!group} ]]; then sub=$word; else ((args++)); fi
    else
      ((args++))
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$_velmora_cli_global" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$_velmora_cli_commands" -- "$cur")
    fi
    return
  fi
  group=_velmora_cli_group_$command
  if [[ -n ${!group} && -z $sub ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${!group} -h --help" -- "$cur")
    return
  fi

  local key=${command}${sub:+_$sub}
  key=${key//-/_}
  local opts=_velmora_cli_opts_$key
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${!opts} $_velmora_cli_global" -- "$cur")
    return
  fi

  # The arguments: slot names, tunes, files and folders.
  case $key in
    recall | save)
      mapfile -t COMPREPLY < <(compgen -W "USER-1 USER-2 USER-3 USER-4 USER-5 USER-6 USER-7 USER-8 FACTORY" -- "$cur")
      ;;
    backup)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      ;;
    diff)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -W "box preset:" -- "$cur"; compgen -f -- "$cur")
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == preset: ]] && compopt -o nospace 2>/dev/null
      ;;
    scene_show | scene_check | scene_set | curve | write | firmware | presets_import | filters_import)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
    presets_export)
      # NAME, then the scene file to write.
      if ((args >= 1)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi
      ;;
  esac
}
complete -F _velmora_cli velmora-cli
