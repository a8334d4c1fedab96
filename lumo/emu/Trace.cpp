/*
 * Loads a trace directory: walks its tree, builds a stream for each stream.json found, then sorts
 * the streams by relative path. Control goes from trace_load through nftw and its callback to
 * load_stream, which cuts the folder out of the path and has the stream's paths, metadata and obs
 * file loaded in that order. A stream joins the trace only once all of that succeeded, and the
 * first failure ends the walk. The walked trace is shared through a file-level pointer, so walks
 * must not nest.
 */
#include "Trace.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Messages.hpp"

namespace lumoemu {

namespace {

constexpr int metadataVersion = 3;
// Directories the walk keeps open at once.
constexpr int walkOpenDirectories = 50;

// The trace being walked; nftw passes its callback no context.
trace *cur_trace = nullptr;

// "<base>/<name>" into out; -1 when 4096 characters or more.
int path_append(std::string &out, const std::string &base, const char *name)
{
	if (base.size() + 1 + strlen(name) > pathMax) {
		error("path_append", "path too long: %s/%s", base.c_str(), name);
		return -1;
	}
	out = base + "/" + name;
	return 0;
}

// A version that is not a number counts as 0, so it fails as a mismatch rather than as a missing
// attribute.
int check_version(const json &metadata)
{
	const json *version = json_dotget(metadata, "version");
	if (version == nullptr) {
		error("check_version", "missing attribute \"version\"");
		return -1;
	}
	int number = version->is_number() ? json_number_to_int(version->get<double>()) : 0;
	if (number != metadataVersion) {
		error("check_version", "metadata version mismatch %d (expected %d)", number, metadataVersion);
		return -1;
	}
	return 0;
}

int load_json_text(stream &s, const char *text, size_t length)
{
	std::optional<json> parsed = json_parse_with_comments(text, length);
	if (!parsed) {
		error("load_json", "json_parse_file_with_comments() failed");
		return -1;
	}
	if (!parsed->is_object()) {
		error("load_json", "json_value_get_object() failed");
		return -1;
	}
	if (check_version(*parsed) != 0) {
		error("load_json", "check_version failed");
		return -1;
	}
	// Stored only after every check, so a failed load leaves the stream's metadata as it was.
	s.metadata = std::move(parsed);
	return 0;
}

// Reads the whole file; false on any failure to open, size or read it.
bool read_file(const char *path, std::string &content)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = true;
	struct stat status;
	// The size is checked before the cast and the resize, which would throw past max_size().
	if (fstat(fd, &status) != 0 || status.st_size < 0 || (uint64_t) status.st_size > content.max_size()) {
		ok = false;
	} else {
		content.resize((size_t) status.st_size);
		size_t done = 0;
		while (ok && done < content.size()) {
			ssize_t n = read(fd, &content[done], content.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			// Zero here means the file ended before the size fstat gave; without this test the
			// loop would never finish.
			if (n <= 0)
				ok = false;
			else
				done += (size_t) n;
		}
	}
	close(fd);
	return ok;
}

int load_json(stream &s)
{
	std::string content;
	if (!read_file(s.jsonpath.c_str(), content)) {
		error("load_json", "json_parse_file_with_comments() failed");
		return -1;
	}
	return load_json_text(s, content.data(), content.size());
}

// Fills the stream's paths from its folder below the trace directory.
int stream_paths(stream &s, const std::string &tracedir, const std::string &folder)
{
	// folder must begin with tracedir, as the prefix is cut by length without comparing. With
	// tracedir "/t/run" and folder "/t/run/loom/p1", skip goes from 6 to 7 past the slash and
	// relpath is "loom/p1".
	size_t skip = std::min(tracedir.size(), folder.size());
	while (skip < folder.size() && folder[skip] == '/')
		skip++;
	std::string relpath = folder.substr(skip);

	if (tracedir.size() + 1 + relpath.size() > pathMax) {
		error("stream_load", "path too long: %s/%s", tracedir.c_str(), relpath.c_str());
		return -1;
	}
	if (relpath.size() > pathMax) {
		error("stream_load", "path too long: %s", relpath.c_str());
		return -1;
	}
	s.relpath = relpath;
	s.path = tracedir + "/" + relpath;
	// For a stream.json directly in the trace directory relpath is empty, which leaves a '/' at
	// the end of the joined path.
	path_remove_trailing(s.path);
	return 0;
}

int stream_load(stream &s, const std::string &tracedir, const std::string &folder)
{
	if (stream_paths(s, tracedir, folder) != 0)
		return -1;
	debug("stream_load", "loading %s", s.relpath.c_str());

	if (path_append(s.jsonpath, s.path, "stream.json") != 0) {
		error("stream_load", "path_append failed");
		return -1;
	}
	if (load_json(s) != 0) {
		error("stream_load", "load_json failed for: %s", s.jsonpath.c_str());
		return -1;
	}

	if (path_append(s.obspath, s.path, "stream.obs") != 0) {
		error("stream_load", "path_append failed");
		return -1;
	}
	if (load_obs(s) != 0) {
		error("stream_load", "load_obs failed");
		return -1;
	}
	return 0;
}

int cb_nftw(const char *fpath, const struct stat *status, int typeflag, struct FTW *ftwbuf)
{
	// The type is tested first because nftw leaves status undefined for FTW_NS entries. FTW_F also
	// covers devices and pipes, hence the S_ISREG test. Directories that cannot be read are passed
	// over and do not fail the load.
	if (typeflag != FTW_F || !S_ISREG(status->st_mode))
		return 0;
	if (strcmp(fpath + ftwbuf->base, "stream.json") != 0)
		return 0;
	// A nonzero return stops nftw, which hands the same value back to trace_load.
	return load_stream(*cur_trace, fpath);
}

} // namespace

void path_remove_trailing(std::string &path)
{
	while (!path.empty() && path.back() == '/')
		path.pop_back();
}

int stream_load_json_text(stream &s, const char *text, size_t length)
{
	// s.jsonpath is used only in the failure message here, so the caller sets it beforehand.
	if (load_json_text(s, text, length) != 0) {
		error("stream_load", "load_json failed for: %s", s.jsonpath.c_str());
		return -1;
	}
	return 0;
}

int load_stream(trace &t, const char *jsonPath)
{
	if (strlen(jsonPath) > pathMax) {
		error("path_copy", "path too long: %s", jsonPath);
		error("load_stream", "path_copy failed");
		error("load_stream", "emu_steam_load failed");
		return -1;
	}

	// The folder: the path less its last component and the '/' before it.
	std::string folder = jsonPath;
	path_remove_trailing(folder);
	size_t slash = folder.rfind('/');
	if (slash == std::string::npos) {
		folder.clear();
	} else {
		// Repeated slashes before the last component go too: "/t/run//stream.json" gives "/t/run".
		while (slash > 0 && folder[slash - 1] == '/')
			slash--;
		folder.resize(slash);
	}

	auto s = std::make_unique<stream>();
	if (stream_load(*s, t.tracedir, folder) != 0) {
		error("load_stream", "emu_steam_load failed");
		return -1;
	}
	t.streams.push_back(std::move(s));
	return 0;
}

int trace_load(trace &t, const char *path)
{
	std::string dir = path;
	path_remove_trailing(dir);
	if (dir.size() > pathMax) {
		error("trace_load", "path too long: %s", dir.c_str());
		return -1;
	}
	t.tracedir = dir;
	path_remove_trailing(t.tracedir);

	DIR *opened = opendir(t.tracedir.c_str());
	if (opened == nullptr) {
		error("trace_load", "cannot open \"%s\":", t.tracedir.c_str());
		return -1;
	}
	if (closedir(opened) != 0) {
		error("trace_load", "closedir failed:");
		return -1;
	}

	cur_trace = &t;
	// No FTW_PHYS: symbolic links are followed; no FTW_DEPTH: a directory
	// comes before its contents.
	int walked = nftw(t.tracedir.c_str(), cb_nftw, walkOpenDirectories, 0);
	// Cleared before the result is checked, so that the failure path drops the pointer to the
	// caller's trace too.
	cur_trace = nullptr;
	if (walked != 0) {
		error("trace_load", "nftw failed");
		return -1;
	}

	// nftw reports entries in whatever order the directories list them, so the sort is what makes
	// the stream order repeatable.
	std::stable_sort(t.streams.begin(), t.streams.end(),
		[](const std::unique_ptr<stream> &a, const std::unique_ptr<stream> &b) {
			return a->relpath < b->relpath;
		});
	info("loaded %ld streams", (long) t.streams.size());
	return 0;
}

} // namespace lumoemu
