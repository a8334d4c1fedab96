# Every test program links the whole runtime with its debug information, so
# one build tree holds gigabytes of it; compressed, the sections take a
# fraction of that, and gdb, addr2line and the sanitizers' symbolisers read
# them as they are.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-gz KORDO_HAVE_COMPRESSED_DEBUG_SECTIONS)
check_linker_flag(CXX -gz KORDO_HAVE_COMPRESSED_DEBUG_LINK)
if(KORDO_HAVE_COMPRESSED_DEBUG_SECTIONS AND KORDO_HAVE_COMPRESSED_DEBUG_LINK)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
