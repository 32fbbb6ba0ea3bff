# Shared by the shell checks of reg2750-sim against the real DLL under Wine
# (sim-vs-dll.sh, wine-exports.sh), sourced after they set $wine_run,
# $prefix and $sim and defined fail().

# Exit code 77 (skipped) when the host build's simulator is not there.
require_sim() {
  if [ ! -x "$sim" ]; then
    echo "$1: SKIPPED: $sim is not built (cmake --workflow --preset host builds it)" >&2
    exit 77
  fi
}

# A Unix path as Wine's drive Z: sees it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
under_wine() { "$wine_run" --prefix "$prefix" "$@"; }

# The DLL's message (kx-setuphost's output SETUPHOST_OUT: "message: TEXT" or
# "message: (no message)") against the simulator's (its report SIM_REPORT:
# '  message: "TEXT"' or "  message: none").
same_message() {
  dll_message=$(tr -d '\r' <"$2" | sed -n 's/^message: //p')
  sim_message=$(sed -n 's/^  message: //p' "$1")
  if [ "$dll_message" = "(no message)" ]; then
    [ "$sim_message" = "none" ] || fail "the DLL gives no message, reg2750-sim gives $sim_message"
  else
    [ "$sim_message" = "\"$dll_message\"" ] ||
      fail "the DLL's message is \"$dll_message\", reg2750-sim's $sim_message"
  fi
}
