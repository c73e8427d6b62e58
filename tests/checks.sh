# Sourced by the test scripts: check WHAT CONDITION evaluates CONDITION
# and counts it; checksDone says the count as ctest's runners read it and
# is the script's status.
failures=0 checks=0
check() {
	checks=$((checks + 1))
	if ! eval "$2"; then
		echo "FAILED: $1" >&2
		failures=$((failures + 1))
	fi
}
checksDone() {
	echo "$((checks - failures)) passed, $failures failed"
	[ "$failures" -eq 0 ]
}
