/*
 * Checks the allocator library from two sides. ElfImage reads the shared object's bytes from disk
 * and tells which names it defines and which libraries it needs, so those checks depend on the
 * file alone. The KordoJeLibraryTest fixture instead takes a handle to the copy already loaded in
 * the process, and its tests look functions up by name and call them. Both sides use the same
 * path, which the build passes in as a macro, as it does the answer to whether jemalloc is
 * expected underneath.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <string>
#include <vector>

#include <kordo_je.h>

// Huge requests must come back as null from the library, also where a
// sanitizer's allocator sits underneath.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
	return "allocator_may_return_null=1";
}

extern "C" __attribute__((visibility("default"))) const char *__tsan_default_options()
{
	return "allocator_may_return_null=1";
}

namespace {
	const char *const LibraryPath = KORDO_JE_LIBRARY_PATH;

	//! The shared object's file, read whole, with lookups of its dynamic
	//! section and dynamic symbol table.
	class ElfImage {
		std::vector<char> _bytes;

		template <typename T>
		const T *at(size_t offset) const
		{
			// Null means that the object would run past the end of the file. For an empty or
			// truncated file this makes header() null, which valid() reports as false.
			if (offset + sizeof(T) > _bytes.size())
				return nullptr;
			return reinterpret_cast<const T *>(_bytes.data() + offset);
		}

		const ElfW(Ehdr) *header() const
		{
			return at<ElfW(Ehdr)>(0);
		}

		//! File offset of a virtual address, through the loadable segments.
		size_t offsetOf(ElfW(Addr) address) const
		{
			// Only bytes present in the file count (p_filesz), so an address in a segment's
			// zero-filled tail gives SIZE_MAX. For example, with p_vaddr 0x2000 and p_offset
			// 0x1000, address 0x2010 is at file offset 0x1010.
			for (int i = 0; i < header()->e_phnum; i++) {
				const ElfW(Phdr) *segment = at<ElfW(Phdr)>(header()->e_phoff + i * header()->e_phentsize);
				if (segment->p_type == PT_LOAD && address >= segment->p_vaddr && address < segment->p_vaddr + segment->p_filesz)
					return address - segment->p_vaddr + segment->p_offset;
			}
			return SIZE_MAX;
		}

	public:
		explicit ElfImage(const char *path)
		{
			// A file that cannot be opened leaves the vector empty and raises no error here. Call
			// valid() before the other lookups, since they dereference header() without a check.
			std::ifstream file(path, std::ios::binary);
			_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
		}

		bool valid() const
		{
			// The class must match this process's pointer size, because ElfW picks the structure
			// layouts by it.
			return header() != nullptr && std::memcmp(header()->e_ident, ELFMAG, SELFMAG) == 0
				&& header()->e_ident[EI_CLASS] == (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32);
		}

		std::vector<std::string> neededLibraries() const
		{
			std::vector<std::string> needed;
			for (int i = 0; i < header()->e_phnum; i++) {
				const ElfW(Phdr) *segment = at<ElfW(Phdr)>(header()->e_phoff + i * header()->e_phentsize);
				if (segment->p_type != PT_DYNAMIC)
					continue;
				size_t strtab = SIZE_MAX;
				// DT_NEEDED holds an offset into the string table, and DT_STRTAB may come after it
				// in the section. The offsets are therefore collected first and turned into names
				// once the table's place is known.
				std::vector<size_t> names;
				for (size_t offset = segment->p_offset; offset + sizeof(ElfW(Dyn)) <= segment->p_offset + segment->p_filesz; offset += sizeof(ElfW(Dyn))) {
					const ElfW(Dyn) *entry = at<ElfW(Dyn)>(offset);
					if (entry->d_tag == DT_NULL)
						break;
					// The dynamic section gives the table as a virtual address, while _bytes is
					// indexed by file offset.
					if (entry->d_tag == DT_STRTAB)
						strtab = offsetOf(entry->d_un.d_ptr);
					else if (entry->d_tag == DT_NEEDED)
						names.push_back(entry->d_un.d_val);
				}
				for (size_t name : names)
					needed.emplace_back(_bytes.data() + strtab + name);
			}
			return needed;
		}

		//! Names of the symbols the object defines for others to bind to.
		std::vector<std::string> definedGlobalSymbols() const
		{
			std::vector<std::string> symbols;
			for (int i = 0; i < header()->e_shnum; i++) {
				const ElfW(Shdr) *section = at<ElfW(Shdr)>(header()->e_shoff + i * header()->e_shentsize);
				if (section->sh_type != SHT_DYNSYM)
					continue;
				// For a symbol table, sh_link is the index of the section that holds its names.
				const ElfW(Shdr) *strings = at<ElfW(Shdr)>(header()->e_shoff + section->sh_link * header()->e_shentsize);
				for (size_t offset = section->sh_offset; offset + sizeof(ElfW(Sym)) <= section->sh_offset + section->sh_size; offset += sizeof(ElfW(Sym))) {
					const ElfW(Sym) *symbol = at<ElfW(Sym)>(offset);
					const int binding = ELF64_ST_BIND(symbol->st_info);
					// Undefined symbols are imports, and local ones cannot be bound to from
					// outside, so neither is an export.
					if (symbol->st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
						continue;
					symbols.emplace_back(_bytes.data() + strings->sh_offset + symbol->st_name);
				}
			}
			return symbols;
		}
	};

	class KordoJeLibraryTest : public ::testing::Test {
	protected:
		void *_handle = nullptr;

		// The executable links the library, so this finds the copy loaded at
		// start.  (Loading it only now would fail: the distribution's
		// jemalloc uses initial-exec TLS, which needs room in the static TLS
		// block that only objects loaded at start are sure to get.)
		void SetUp() override
		{
			// RTLD_NOLOAD gives a handle only if the library is already loaded. It still takes a
			// reference, which TearDown gives back.
			_handle = dlopen(LibraryPath, RTLD_NOW | RTLD_NOLOAD);
			ASSERT_NE(_handle, nullptr) << LibraryPath << ": " << dlerror();
		}

		void TearDown() override
		{
			if (_handle != nullptr)
				dlclose(_handle);
		}

		template <typename F>
		F symbol(const char *name)
		{
			// A missing name is recorded as a failure but does not stop the test, so callers must
			// check for null before they call through the result.
			void *address = dlsym(_handle, name);
			EXPECT_NE(address, nullptr) << LibraryPath << " does not export " << name;
			return reinterpret_cast<F>(address);
		}
	};
}

TEST_F(KordoJeLibraryTest, ExportsEveryDeclaredFunction)
{
	// The first three are the ones the runtime calls.
	const char *const names[] = {
		"kordo_je_mallocx", "kordo_je_sdallocx", "kordo_je_mallctl",
		"kordo_je_rallocx", "kordo_je_xallocx", "kordo_je_sallocx", "kordo_je_dallocx", "kordo_je_nallocx",
		"kordo_je_mallctlnametomib", "kordo_je_mallctlbymib", "kordo_je_malloc_stats_print",
		"kordo_je_malloc", "kordo_je_calloc", "kordo_je_posix_memalign", "kordo_je_aligned_alloc",
		"kordo_je_realloc", "kordo_je_free", "kordo_je_malloc_usable_size",
	};
	// The lookup itself is the check, and as it does not abort, one run names every missing
	// function.
	for (const char *name : names)
		symbol<void *>(name);

	// The names the runtime binds at link time are these very functions.
	EXPECT_EQ(symbol<void *>("kordo_je_mallocx"), reinterpret_cast<void *>(&kordo_je_mallocx));
	EXPECT_EQ(symbol<void *>("kordo_je_sdallocx"), reinterpret_cast<void *>(&kordo_je_sdallocx));
	EXPECT_EQ(symbol<void *>("kordo_je_mallctl"), reinterpret_cast<void *>(&kordo_je_mallctl));
}

TEST(KordoJeLibraryFileTest, ExportsOnlyPrefixedNamesAndLinksTheRightAllocator)
{
	ElfImage image(LibraryPath);
	ASSERT_TRUE(image.valid()) << LibraryPath;

	std::vector<std::string> exported = image.definedGlobalSymbols();
	EXPECT_FALSE(exported.empty());
	for (const std::string &name : exported)
		EXPECT_EQ(name.rfind("kordo_je_", 0), 0u) << "exports " << name;

	// The match is on the start of the name, so a versioned name such as libjemalloc.so.2 counts
	// as well.
	bool linksJemalloc = false;
	for (const std::string &needed : image.neededLibraries())
		linksJemalloc |= (needed.rfind("libjemalloc.so", 0) == 0);
	// Under a sanitizer the library forwards to the C library, whose
	// allocation the sanitizer checks.
	EXPECT_EQ(linksJemalloc, KORDO_JE_EXPECT_JEMALLOC != 0);
}

TEST_F(KordoJeLibraryTest, AllocatesWithTheRuntimesFlagsAndCountsActiveBytes)
{
	auto mallocx = symbol<void *(*)(size_t, int)>("kordo_je_mallocx");
	auto sdallocx = symbol<void (*)(void *, size_t, int)>("kordo_je_sdallocx");
	auto mallctl = symbol<int (*)(const char *, void *, size_t *, void *, size_t)>("kordo_je_mallctl");
	ASSERT_TRUE(mallocx && sdallocx && mallctl);

	auto active = [&] {
		// Blocks this thread freed may still sit in its cache and count as active, so they are
		// flushed first. Writing the epoch then refreshes the statistics, which otherwise keep the
		// values of the last refresh.
		EXPECT_EQ(mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0), 0);
		uint64_t epoch = 1;
		size_t epochLength = sizeof(epoch);
		EXPECT_EQ(mallctl("epoch", &epoch, &epochLength, &epoch, epochLength), 0);
		size_t bytes = 0;
		size_t length = sizeof(bytes);
		EXPECT_EQ(mallctl("stats.active", &bytes, &length, nullptr, 0), 0);
		EXPECT_EQ(length, sizeof(size_t));
		return bytes;
	};

	for (size_t size : {size_t(1), size_t(31), size_t(32), size_t(100)}) {
		// The flag holds the base-two logarithm of the alignment: 6 asks for 64 bytes, more than
		// three of the four sizes. The release must pass the same size and alignment as the
		// allocation.
		void *aligned = mallocx(size, KORDO_JE_MALLOCX_LG_ALIGN(6));
		ASSERT_NE(aligned, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u) << size;
		std::memset(aligned, 0, size);
		sdallocx(aligned, size, KORDO_JE_MALLOCX_LG_ALIGN(6));

		void *plain = mallocx(size, 0);
		ASSERT_NE(plain, nullptr);
		std::memset(plain, 0, size);
		sdallocx(plain, size, 0);
	}

	constexpr size_t Size = size_t(16) << 20;
	const size_t before = active();
	void *block = mallocx(Size, 0);
	ASSERT_NE(block, nullptr);
	std::memset(block, 1, Size);
	const size_t during = active();
	sdallocx(block, Size, 0);
	// The bounds are one-sided because active memory is counted in whole pages and may change by
	// more than the 16 MiB requested. The second one adds Size on the left so that no unsigned
	// subtraction can wrap.
	EXPECT_GE(during, before + Size);
	EXPECT_LE(active() + Size, during);

	EXPECT_NE(mallctl("no.such.control", nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(KordoJeLibraryTest, UnsatisfiableRequestReturnsNull)
{
	auto mallocx = symbol<void *(*)(size_t, int)>("kordo_je_mallocx");
	ASSERT_NE(mallocx, nullptr);
	// The size leaves 4096 bytes below SIZE_MAX, so rounding it up to a multiple of 64 does not
	// wrap round to a small request that could succeed.
	for (int flags : {0, KORDO_JE_MALLOCX_LG_ALIGN(6)})
		EXPECT_EQ(mallocx(SIZE_MAX - 4096, flags), nullptr) << flags;
}
