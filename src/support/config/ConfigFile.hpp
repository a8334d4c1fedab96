#ifndef KORDO_CONFIG_FILE_HPP
#define KORDO_CONFIG_FILE_HPP

#include <cstddef>
#include <string>

//! The one reader of "kordo.toml", shared by the loader library and the
//! runtime so that the two can never disagree about a file.  It reads the
//! whole file itself and refuses, before the TOML reader sees a byte, what
//! that reader cannot take safely: anything but a regular file (a FIFO would
//! block, a device read for ever), a file that another user could change,
//! more bytes than any configuration needs, invalid UTF-8, and structures
//! whose parse would recurse too deep or take quadratic time.  The caller
//! then parses the bytes it got (never the path again), so the file cannot
//! change between the checks and the parse.
//!
//! Plain functions over the C library: no runtime facility is used, since
//! the loader links none.  Thread-safe (no state).
class ConfigFile {
public:
	//! Limits, each far above any real configuration (the installed default
	//! file lists every option in 220 lines of 6 kB, with lines of at most 174
	//! bytes, arrays 1 deep, keys of at most 4 parts and 167 items as
	//! MaxItems counts them).  Within them the reader's work grows with the
	//! bytes only: at worst about 0.6 s for 1 MiB in the optimised builds and
	//! 3 s in the unoptimised debug builds.
	static constexpr size_t MaxBytes = (size_t) 1 << 20;
	//! The TOML reader scans a value's whole line for comments, so the work
	//! grows with the values of a line times its length.  A line holding the
	//! longest path the loader takes (4095 bytes) fits with room to spare.
	static constexpr size_t MaxLineBytes = 8192;
	//! Arrays and inline tables: the TOML reader recurses once per level,
	//! several kilobytes of stack each in the unoptimised builds.
	static constexpr size_t MaxNesting = 32;
	//! Parts of one dotted key or table header (quadratic in the reader).
	static constexpr size_t MaxKeyParts = 32;
	//! Items of the whole file: every part of a key or table header (the
	//! reader spends some 10 microseconds on each), every comma, every
	//! array and inline table.
	static constexpr size_t MaxItems = 10000;
	//! Entries of one inline table (quadratic in the reader).
	static constexpr size_t MaxInlineTableEntries = 256;

	enum Outcome {
		//! The contents are in the output.
		accepted = 0,
		//! Missing, unreadable, not a regular file or too large.
		unreadable,
		//! The file or its directory can be changed by a user other than
		//! this process's user and root.
		untrusted,
		//! Bytes that the TOML reader must not be given.
		malformed
	};

	//! Reads the file at path into contents.  On any outcome but accepted,
	//! reason says why, as a phrase that follows the path ("not a regular
	//! file (a FIFO)"); contents is then unspecified.
	static Outcome read(const char *path, std::string &contents, std::string &reason);

	//! The checks of read on bytes already in memory: true when the TOML
	//! reader may be given them, else false with the reason (which names
	//! the line).
	static bool checkContents(const std::string &contents, std::string &reason);

	//! A directory that the loader may open libraries from: owned by this
	//! process's user or root and writable by nobody else (a sticky bit does
	//! not help, since anyone could add a library that is not there yet).
	//! A directory that does not exist is accepted: nothing is opened from
	//! it.  False with the reason otherwise.
	static bool checkLibraryDirectory(const char *path, std::string &reason);
};

#endif // KORDO_CONFIG_FILE_HPP
