# Sourced by the bench's scripts, with $work a scratch folder.
#
# hyperfine runs one command's runs back to back, so a busy spell on a
# shared machine would fall on one tool. Instead every tool runs a few
# times in each of several rounds, each round starting with a different
# tool, and a tool's figure is the median of its rounds' medians.
# timeRounds ROUNDS RUNS WARMUP reads "name<TAB>command" lines and appends
# "name<TAB>median_ms" lines to $work/medians.
timeRounds() {
	rounds=$1 runs=$2 warmup=$3
	cat >"$work/commands"
	: >"$work/rounds"
	round=0
	while [ "$round" -lt "$rounds" ]; do
		awk -v r="$round" '{ line[NR - 1] = $0 }
		    END { for (i = 0; i < NR; i++) print line[(i + r) % NR] }' \
		    "$work/commands" >"$work/order"
		set --
		while IFS='	' read -r name command; do
			set -- "$@" -n "$name" "$command"
		done <"$work/order"
		hyperfine -N -i --warmup "$warmup" --runs "$runs" \
		    --export-csv "$work/round.csv" "$@" >/dev/null 2>&1
		awk -F, 'NR > 1 { printf "%s\t%s\n", $1, $4 * 1000 }' \
		    "$work/round.csv" >>"$work/rounds"
		round=$((round + 1))
	done
	sort -t '	' -k1,1 -k2,2g "$work/rounds" | awk -F '\t' '
	    { n[$1]++; v[$1, n[$1]] = $2 }
	    END {
		for (name in n) {
			k = n[name]
			m = k % 2 ? v[name, (k + 1) / 2] : \
			    (v[name, k / 2] + v[name, k / 2 + 1]) / 2
			printf "%s\t%.3f\n", name, m
		}
	    }' >>"$work/medians"
}
