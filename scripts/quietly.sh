# Sourced by the setup scripts. `quietly CMD...` runs a step with its output kept aside: nothing is shown
# when it succeeds; when it fails its whole output is shown on standard error and the script stops.
quietly() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    echo "Failed: $*" >&2
    exit 1
  fi
}
