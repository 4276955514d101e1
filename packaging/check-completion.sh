#!/bin/bash
# Runs the veldrix-cli completion as bash-completion would, in a scratch folder:
# usage: check-completion.sh COMPLETION. Exits 77 (skipped) without bash-completion.
set -u
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
  echo "bash-completion is not installed ($helpers): skipped"
  exit 77
fi
# shellcheck disable=SC1090
source "$helpers"
source "$1"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && mkdir photos plans && touch photo.txt

failed=0
# complete LINE EXPECTED: the completions for LINE, the word under the cursor last.
complete_line() {
  local line="$1" expected="$2"
  COMP_LINE="$line" COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _veldrix_cli veldrix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
  if [[ "$got" != "$expected " && ! ( -z "$expected" && -z "${COMPREPLY[*]}" ) ]]; then
    echo "completing '$line': got '$got', expected '$expected'"
    failed=1
  fi
}

complete_line "veldrix-cli --s" "--subdirs"
complete_line "veldrix-cli --d" "--detect --dry-run"
complete_line "veldrix-cli --dr" "--dry-run"
complete_line "veldrix-cli --normalize=" "NFC NFD"
complete_line "veldrix-cli --convert-from E" "EUC-JP EUC-KR"
complete_line "veldrix-cli -s --find foo p" "photos plans"
complete_line "veldrix-cli --type *.t" "*.txt"
complete_line "veldrix-cli --type=*.d" "*.doc *.docx"
complete_line "veldrix-cli --find " ""
complete_line "veldrix-cli --replace=" ""

[ "$failed" -eq 0 ] && echo "completion: options, file types and folders"
exit "$failed"
