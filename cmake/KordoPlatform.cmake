# File offsets, sizes and inode numbers are 64-bit on every target.  On the
# 32-bit ARM target the C library's default is 32-bit: readdir then fails
# with EOVERFLOW on file systems whose directory cookies are 64-bit hashes
# (ext4 under a 64-bit kernel, as under qemu-arm on x86-64 or on boards that
# run 32-bit programs on an arm64 kernel), and a trace file could not pass
# 2 GiB.  Nothing of ours passes off_t to a library built without it.
add_compile_definitions(_FILE_OFFSET_BITS=64)
