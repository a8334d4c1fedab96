// Each runtime variant named on the command line exports every function the
// loader forwards for the multidimensional registration and lint families:
// the loader looks them up by plain name, and a missing one would end a
// program's run at its first declaration.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "MultidimensionalExportNames.hpp"

namespace {
	std::vector<std::string> variants;

	TEST(MultidimensionalExports, EveryVariantExportsEveryFunction)
	{
		ASSERT_FALSE(variants.empty()) << "no variant library given";
		EXPECT_EQ(sizeof(multidimensionalExportNames) / sizeof(multidimensionalExportNames[0]), 88u + 24u);
		for (const std::string &variant : variants) {
			void *library = dlopen(variant.c_str(), RTLD_LAZY | RTLD_LOCAL);
			ASSERT_NE(library, nullptr) << dlerror();
			for (const char *name : multidimensionalExportNames)
				EXPECT_NE(dlsym(library, name), nullptr) << variant << " does not export " << name;
			dlclose(library);
		}
	}
}

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	for (int i = 1; i < argc; i++)
		variants.push_back(argv[i]);
	return RUN_ALL_TESTS();
}
