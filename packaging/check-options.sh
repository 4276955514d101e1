#!/bin/sh
# Checks that the manual page and the bash completion name every option that
# `veldrix-cli --help` shows: usage: check-options.sh VELDRIX_CLI MANPAGE COMPLETION
set -eu
cli="$1" man="$2" completion="$3"
help="$("$cli" --help)"
# Roff spells a hyphen "\-"; compare with the hyphens plain.
manText="$(sed 's/\\-/-/g' "$man")"

missing=0
for option in $(printf '%s\n' "$help" | grep -oE -- '(^|[ ,[])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed 's/^[ ,[]//' | sort -u); do
  if ! printf '%s\n' "$manText" | grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)"; then
    echo "$man does not describe $option (shown by --help)"
    missing=1
  fi
  case "$option" in
    --*)
      if ! grep -qE -- "[\" ]$option[\" ]" "$completion"; then
        echo "$completion does not offer $option (shown by --help)"
        missing=1
      fi
      ;;
  esac
done
[ "$missing" -eq 0 ] && echo "every option of --help is in the manual and the completion"
exit "$missing"
