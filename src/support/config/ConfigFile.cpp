// Compiled into the runtime and into the loader library (loader/CMakeLists.txt):
// it may use nothing but the C and C++ libraries.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConfigFile.hpp"

namespace {
	std::string number(size_t value)
	{
		return std::to_string((unsigned long long) value);
	}

	// No object of this file may need construction: the loader and the
	// runtime read their configuration from initialisers of their own,
	// which may run before this file's.
	std::string tooLarge()
	{
		return "larger than " + number(ConfigFile::MaxBytes) + " bytes (1 MiB)";
	}

	std::string modeText(mode_t mode)
	{
		char text[16];
		snprintf(text, sizeof(text), "%04o", (unsigned int) (mode & 07777));
		return text;
	}

	const char *kindOf(mode_t mode)
	{
		if (S_ISFIFO(mode))
			return "a FIFO";
		if (S_ISCHR(mode))
			return "a character device";
		if (S_ISBLK(mode))
			return "a block device";
		if (S_ISSOCK(mode))
			return "a socket";
		return "neither a file nor a directory";
	}

	//! Nobody but this process's user and root may have written, or be able
	//! to write, what the status describes: a user who can is trusted with
	//! whatever the configuration decides, libraries to open included.
	//! stickyProtects: a directory whose sticky bit keeps other users from
	//! removing or renaming entries they do not own (a file of ours in /tmp
	//! stays ours).
	bool isTrusted(const struct stat &status, const std::string &what, bool stickyProtects, std::string &reason)
	{
		const uid_t self = geteuid();
		if (status.st_uid != self && status.st_uid != 0) {
			reason = what + " belongs to user " + std::to_string((unsigned long) status.st_uid)
				+ ", neither this process's user (" + std::to_string((unsigned long) self) + ") nor root";
			return false;
		}
		const mode_t othersWrite = status.st_mode & (S_IWGRP | S_IWOTH);
		if (othersWrite != 0 && !(stickyProtects && (status.st_mode & S_ISVTX) != 0)) {
			const char *who = (othersWrite == (S_IWGRP | S_IWOTH)) ? "its group and by every user"
				: (othersWrite == S_IWGRP) ? "its group" : "every user";
			reason = what + " is writable by " + who + " (mode " + modeText(status.st_mode) + ")";
			return false;
		}
		return true;
	}

	std::string directoryOf(const std::string &path)
	{
		const size_t slash = path.rfind('/');
		if (slash == std::string::npos)
			return ".";
		if (slash == 0)
			return "/";
		return path.substr(0, slash);
	}

	// The directory that holds a name decides which file the name stands
	// for: whoever may write it may swap the file for another.  Both the
	// directory of the name as given and, when the name is a link, the one
	// of the file it leads to.
	bool isDirectoryTrusted(const char *path, std::string &reason)
	{
		std::vector<std::string> directories{directoryOf(path)};
		char *real = realpath(path, nullptr);
		if (real != nullptr) {
			const std::string realDirectory = directoryOf(real);
			free(real);
			directories.push_back(realDirectory);
		}
		for (const std::string &directory : directories) {
			struct stat status;
			if (stat(directory.c_str(), &status) != 0) {
				reason = "its directory " + directory + " cannot be examined: " + strerror(errno);
				return false;
			}
			if (!isTrusted(status, "its directory " + directory, true, reason)) {
				reason += ": another user could replace the file";
				return false;
			}
		}
		return true;
	}

	// Valid UTF-8 only: no overlong forms, no surrogates, nothing above
	// U+10FFFF.  Returns the offset of the first byte of the first invalid
	// sequence, or npos.
	size_t findInvalidUtf8(const std::string &text)
	{
		const unsigned char *bytes = (const unsigned char *) text.data();
		const size_t size = text.size();
		size_t i = 0;
		while (i < size) {
			const unsigned char lead = bytes[i];
			size_t length;
			unsigned char low = 0x80, high = 0xBF;
			if (lead < 0x80) {
				i++;
				continue;
			} else if (lead >= 0xC2 && lead <= 0xDF) {
				length = 2;
			} else if (lead >= 0xE0 && lead <= 0xEF) {
				length = 3;
				if (lead == 0xE0)
					low = 0xA0;
				else if (lead == 0xED)
					high = 0x9F;
			} else if (lead >= 0xF0 && lead <= 0xF4) {
				length = 4;
				if (lead == 0xF0)
					low = 0x90;
				else if (lead == 0xF4)
					high = 0x8F;
			} else {
				return i;
			}
			if (size - i < length)
				return i;
			if (bytes[i + 1] < low || bytes[i + 1] > high)
				return i;
			for (size_t k = 2; k < length; k++) {
				if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
					return i;
			}
			i += length;
		}
		return std::string::npos;
	}

	// A pass over the text that mirrors the TOML reader's view of strings
	// and comments, so that it sees every bracket, dot, "=" and "," that the
	// reader would act on before it stops at its first error (what follows
	// an error is never parsed, and may be counted either way).
	class StructureScan {
		const std::string &_text;
		size_t _position = 0;
		size_t _line = 1;

		struct Container {
			char kind;       // '[' (array, or a table header) or '{'
			size_t entries;  // commas so far, for inline tables
		};
		std::vector<Container> _open;
		size_t _items = 0;
		bool _expectKey = true;  // at a line's start, or after '{' or ',' in an inline table
		bool _inKey = false;
		bool _inHeader = false;
		size_t _keyParts = 0;

		std::string at(const std::string &what) const
		{
			return what + " (line " + number(_line) + ")";
		}

		char peek(size_t offset = 0) const
		{
			return (_position + offset < _text.size()) ? _text[_position + offset] : '\0';
		}

		void advance()
		{
			if (_text[_position] == '\n')
				_line++;
			_position++;
		}

		// A string starting at the quote under the cursor.  A basic or a
		// literal string ends at its quote or where its line does; a
		// multi-line one at the first run of three quotes, which takes up to
		// two more.  An escape skips the character after the backslash.
		void skipString()
		{
			const char quote = peek();
			const bool multiLine = peek(1) == quote && peek(2) == quote;
			_position += multiLine ? 3 : 1;
			while (_position < _text.size()) {
				const char c = peek();
				if (quote == '"' && c == '\\') {
					advance();
					if (_position < _text.size() && (multiLine || peek() != '\n'))
						advance();
					continue;
				}
				if (!multiLine && c == '\n')
					return;
				if (c == quote && (!multiLine || (peek(1) == quote && peek(2) == quote))) {
					if (!multiLine) {
						_position++;
						return;
					}
					size_t run = 0;
					while (run < 5 && peek() == quote) {
						_position++;
						run++;
					}
					return;
				}
				advance();
			}
		}

		bool countItem(std::string &reason)
		{
			if (++_items > ConfigFile::MaxItems) {
				reason = at("more than " + number(ConfigFile::MaxItems) + " keys and values (each part of a dotted key counts)");
				return false;
			}
			return true;
		}

		// Each part costs the reader far more than a value: it counts as an
		// item of its own.
		bool addKeyPart(std::string &reason)
		{
			if (++_keyParts > ConfigFile::MaxKeyParts) {
				reason = at("a key or table header of more than " + number(ConfigFile::MaxKeyParts) + " dotted parts");
				return false;
			}
			return countItem(reason);
		}

		bool open(char kind, std::string &reason)
		{
			_open.push_back(Container{kind, 0});
			if (_open.size() > ConfigFile::MaxNesting + (_inHeader ? 1 : 0)) {
				reason = at("arrays and inline tables nested more than " + number(ConfigFile::MaxNesting) + " deep");
				return false;
			}
			return countItem(reason);
		}

	public:
		StructureScan(const std::string &text) :
			_text(text)
		{
		}

		bool run(std::string &reason)
		{
			while (_position < _text.size()) {
				const char c = peek();
				if (c == '\n') {
					advance();
					// A header cannot go on past its line; what the reader
					// makes of it is an error, so count from here as if
					// the header had been closed.
					if (_inHeader) {
						_open.pop_back();
						_inHeader = false;
						_inKey = false;
					}
					if (_open.empty()) {
						_expectKey = true;
						_inKey = false;
					}
					continue;
				}
				if (c == ' ' || c == '\t' || c == '\r') {
					_position++;
					continue;
				}
				if (c == '#') {
					while (_position < _text.size() && peek() != '\n')
						_position++;
					continue;
				}

				if (_expectKey) {
					_expectKey = false;
					if (c == '[' && _open.empty()) {
						// A table header, "[" or "[[", then its key up to "]".
						_inHeader = true;
						if (!open('[', reason))
							return false;
						_position++;
						if (peek() == '[')
							_position++;
						_inKey = true;
						_keyParts = 0;
						if (!addKeyPart(reason))
							return false;
						continue;
					}
					if (c == '}' && !_open.empty() && _open.back().kind == '{') {
						_open.pop_back();
						_position++;
						continue;
					}
					_inKey = true;
					_keyParts = 0;
					if (!addKeyPart(reason))
						return false;
				}

				if (_inKey) {
					if (c == '"' || c == '\'') {
						skipString();
					} else if (c == '.') {
						if (!addKeyPart(reason))
							return false;
						_position++;
					} else if (c == '=' && !_inHeader) {
						_inKey = false;
						_position++;
					} else if (c == ']' && _inHeader) {
						_inKey = false;
						_inHeader = false;
						_open.pop_back();
						_position++;
						if (peek() == ']')
							_position++;
					} else {
						_position++;
					}
					continue;
				}

				switch (c) {
					case '"':
					case '\'':
						skipString();
						break;
					case '[':
					case '{':
						if (!open(c, reason))
							return false;
						_position++;
						_expectKey = (c == '{');
						break;
					case ']':
					case '}':
						// A closer that matches nothing ends the reader's parse.
						if (!_open.empty())
							_open.pop_back();
						_position++;
						break;
					case ',':
						_position++;
						if (!countItem(reason))
							return false;
						if (!_open.empty() && _open.back().kind == '{') {
							if (++_open.back().entries >= ConfigFile::MaxInlineTableEntries) {
								reason = at("an inline table of more than " + number(ConfigFile::MaxInlineTableEntries) + " entries");
								return false;
							}
							_expectKey = true;
						}
						break;
					default:
						_position++;
						break;
				}
			}
			return true;
		}
	};
}

bool ConfigFile::checkContents(const std::string &contents, std::string &reason)
{
	if (contents.size() > MaxBytes) {
		reason = tooLarge();
		return false;
	}

	const size_t invalid = findInvalidUtf8(contents);
	size_t line = 1;
	size_t lineStart = 0;
	for (size_t i = 0; i <= contents.size(); i++) {
		const bool end = (i == contents.size() || contents[i] == '\n');
		if (invalid != std::string::npos && i == invalid) {
			reason = "invalid UTF-8 at line " + number(line) + ", column " + number(i - lineStart + 1);
			return false;
		}
		if (!end)
			continue;
		if (i - lineStart > MaxLineBytes) {
			reason = "line " + number(line) + " is longer than " + number(MaxLineBytes) + " bytes";
			return false;
		}
		line++;
		lineStart = i + 1;
	}

	StructureScan scan(contents);
	return scan.run(reason);
}

ConfigFile::Outcome ConfigFile::read(const char *path, std::string &contents, std::string &reason)
{
	// Look before opening: opening a FIFO waits for a writer, and opening a
	// device may do something of its own.
	struct stat status;
	if (stat(path, &status) != 0) {
		reason = strerror(errno);
		return unreadable;
	}
	if (S_ISDIR(status.st_mode)) {
		reason = strerror(EISDIR);
		return unreadable;
	}
	if (!S_ISREG(status.st_mode)) {
		reason = std::string("not a regular file (") + kindOf(status.st_mode) + ")";
		return unreadable;
	}

	// Non-blocking, should the name have become a FIFO since.
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (fd < 0) {
		reason = strerror(errno);
		return unreadable;
	}
	Outcome outcome = accepted;
	if (fstat(fd, &status) != 0) {
		reason = strerror(errno);
		outcome = unreadable;
	} else if (!S_ISREG(status.st_mode)) {
		reason = std::string("not a regular file (") + (S_ISDIR(status.st_mode) ? "a directory" : kindOf(status.st_mode)) + ")";
		outcome = unreadable;
	} else if (!isTrusted(status, "it", false, reason)) {
		reason += ": another user could change the configuration";
		outcome = untrusted;
	} else if (!isDirectoryTrusted(path, reason)) {
		outcome = untrusted;
	} else if ((unsigned long long) status.st_size > MaxBytes) {
		reason = tooLarge();
		outcome = unreadable;
	}

	// One byte more than the limit tells a file that grew since.
	contents.clear();
	while (outcome == accepted && contents.size() <= MaxBytes) {
		char buffer[16384];
		const ssize_t got = ::read(fd, buffer, sizeof(buffer));
		if (got == 0)
			break;
		if (got < 0) {
			if (errno == EINTR)
				continue;
			reason = strerror(errno);
			outcome = unreadable;
			break;
		}
		contents.append(buffer, (size_t) got);
	}
	close(fd);
	if (outcome != accepted)
		return outcome;
	if (contents.size() > MaxBytes) {
		reason = tooLarge();
		return unreadable;
	}
	if (!checkContents(contents, reason))
		return malformed;
	return accepted;
}

bool ConfigFile::checkLibraryDirectory(const char *path, std::string &reason)
{
	struct stat status;
	if (stat(path, &status) != 0)
		return errno == ENOENT || errno == ENOTDIR;
	if (!isTrusted(status, "it", false, reason)) {
		reason += ": another user could put a runtime library there";
		return false;
	}
	return true;
}
