/*
 * Passes the arguments after the program name to runInspect and returns its status.
 */
#include "inspect/Inspect.h"

#include <iostream>

int main(int argc, char** argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	return irr::inspect::runInspect(args, std::cout, std::cerr);
}
