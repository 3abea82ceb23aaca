# Sourced by scripts/test.sh and scripts/platforms.sh: the totals of passed
# and failed checks, and the one reader of the logs that report them.
passed=0
failed=0

# count STATUS [LOG]: adds a command's results to the totals, from its exit
# STATUS and what LOG reports. A log reports in closing lines, ctest's ("95%
# tests passed, 1 tests failed out of 20"; CMake 4 drops ", 0 tests failed")
# or pytest's and this project's own ("N passed, M failed, E errors in T",
# after an optional "name: "), or, with none of those, in one line "PASS
# ..." or "FAIL ..." per check. A command that failed with no failure in its
# log, or whose log reports nothing, counts one failure more; without LOG,
# the command is one check.
count() {
  local status=$1 log=${2:-} ok=0 bad=0 seen=0 line total
  if [[ -z $log ]]; then
    if ((status == 0)); then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    return
  fi
  while read -r line; do
    seen=1
    if [[ $line =~ ^[0-9]+%\ tests\ passed.*\ out\ of\ ([0-9]+) ]]; then
      total=${BASH_REMATCH[1]}
      if [[ $line =~ \ ([0-9]+)\ tests?\ failed ]]; then
        bad=$((bad + BASH_REMATCH[1]))
        total=$((total - BASH_REMATCH[1]))
      fi
      ok=$((ok + total))
    else
      if [[ $line =~ (^|\ )([0-9]+)\ passed ]]; then ok=$((ok + BASH_REMATCH[2])); fi
      if [[ $line =~ (^|\ )([0-9]+)\ failed ]]; then bad=$((bad + BASH_REMATCH[2])); fi
      if [[ $line =~ (^|\ )([0-9]+)\ errors? ]]; then bad=$((bad + BASH_REMATCH[2])); fi
    fi
  done < <(grep -E '^[0-9]+% tests passed|^(=+ )?([a-z][a-z ]*: )?[0-9]+ [a-z]+(, [0-9]+ [a-z]+)*( in .*)?$' \
             "$log" 2>/dev/null)
  if ((!seen)); then
    ok=$(grep -c '^PASS ' "$log" 2>/dev/null || true)
    bad=$(grep -c '^FAIL ' "$log" 2>/dev/null || true)
    ok=${ok:-0} bad=${bad:-0}
    seen=$((ok + bad))
  fi
  passed=$((passed + ok))
  failed=$((failed + bad))
  if ((!seen || (status != 0 && bad == 0))); then failed=$((failed + 1)); fi
}
