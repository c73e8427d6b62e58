// Times the pairing of a compositor's unnamed X11 windows with XWayland's
// clients on desktops made to be hard for it (tests/pairing_shapes.h),
// and says how long it took and how many rows it paired, as
// "CASE WINDOWS MILLISECONDS PAIRED":
//
//   pairing CASE WINDOWS
//
// bench/pairing builds it against this tree's pairing and an earlier
// one's, and runs them side by side.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "pairing_shapes.h"

// The pairing by row, whether it returns that alone, as it did, or with
// whether it stayed within its bound.
static const std::vector<size_t> &
clientsOf(const std::vector<size_t> &paired)
{
	return paired;
}

template <typename Pairing>
static auto
clientsOf(const Pairing &paired) -> decltype((paired.clientOf))
{
	return paired.clientOf;
}

int
main(int argc, char *argv[])
{
	if (argc != 3) {
		fprintf(stderr, "usage: pairing CASE WINDOWS\n");
		for (const PairingShapeKind &k : pairingShapeKinds)
			fprintf(stderr, "  %-10s %s\n", k.name, k.what);
		return 2;
	}
	PairingShape s = pairingShape(argv[1], size_t(atol(argv[2])));
	struct timespec before, after;
	clock_gettime(CLOCK_MONOTONIC, &before);
	auto paired = pairUnnamed(s.rows, s.clients);
	clock_gettime(CLOCK_MONOTONIC, &after);
	size_t found = 0;
	for (size_t k : clientsOf(paired))
		found += k != pairedWithNone;
	printf("%s %s %.3f %zu\n", argv[1], argv[2],
	    double(after.tv_sec - before.tv_sec) * 1e3 +
	    double(after.tv_nsec - before.tv_nsec) / 1e6, found);
	return 0;
}
