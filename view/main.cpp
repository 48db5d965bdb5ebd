/*
 * Entry point passing the arguments and standard streams to runView.
 */
#include "view/View.h"

#include <iostream>

int main(int argc, char** argv)
{
	// Skips argv[0], the program name; empty when no arguments given.
	std::vector<std::string> args(argv + 1, argv + argc);
	// The result of runView becomes the process exit status.
	return irr::view::runView(args, std::cout, std::cerr);
}
