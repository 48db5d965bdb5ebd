// The floor an export cannot go below: the scene read by Assimp with the
// host's own flags, then the given output files written again as plain
// bytes (each SOURCE copied to SOURCE.floor).
//
//     e2e_floor SCENE [SOURCE ...]
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: e2e_floor SCENE [SOURCE ...]\n");
		return 2;
	}
	{
		Assimp::Importer importer;
		importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
		importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
		if (!importer.ReadFile(argv[1], aiProcess_Triangulate | aiProcess_GenSmoothNormals
			| aiProcess_ValidateDataStructure))
		{
			std::fprintf(stderr, "e2e_floor: %s\n", importer.GetErrorString());
			return 1;
		}
	}
	for (int i = 2; i < argc; ++i)
	{
		std::ifstream in(argv[i], std::ios::binary);
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::ofstream out(std::string(argv[i]) + ".floor", std::ios::binary);
		out.write(bytes.data(), (std::streamsize)bytes.size());
		if (!out)
			return 1;
	}
	return 0;
}
