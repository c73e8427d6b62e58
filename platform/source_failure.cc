#include "platform/source_failure.h"

#include <stdio.h>
#include <stdlib.h>

std::string
sourceFailureLine(const std::string &source, const std::string &why)
{
	return "winseek: " + source + ": " + why + "\n";
}

void
failSource(const std::string &source, const std::string &why)
{
	fflush(stdout);
	fputs(sourceFailureLine(source, why).c_str(), stderr);
	exit(2);
}
