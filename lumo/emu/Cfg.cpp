#include "Cfg.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Messages.hpp"
#include "OutputFile.hpp"
#include "Recorder.hpp"
#include "Stream.hpp"

namespace lumoemu {

namespace {

constexpr size_t pathBuffer = pathMax + 1;
constexpr size_t copyChunk = 1024;

// Writes all of n bytes; 0 or -1.
int write_all(int fd, const char *data, size_t n)
{
	while (n > 0) {
		ssize_t written = write(fd, data, n);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return -1;
		data += written;
		n -= (size_t) written;
	}
	return 0;
}

// Copies the file at sourcePath to the new file name in the folder dstFd
// (destinationPath names it).  0 or -1.
int copy_file(const char *sourcePath, int dstFd, const char *name, const char *destinationPath)
{
	// Non-blocking: a FIFO in the source reads as empty instead of hanging.
	int in = open(sourcePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (in < 0) {
		error("copy_file", "fopen(%s) failed:", sourcePath);
		return -1;
	}
	// The folder was created by this copy: anything already in it was put
	// there by someone else, and is neither followed nor overwritten.
	int out = openat(dstFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (out < 0) {
		error("copy_file", "fopen(%s) failed:", destinationPath);
		close(in);
		return -1;
	}

	int result = 0;
	char chunk[copyChunk];
	for (;;) {
		ssize_t n = read(in, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			error("copy_file", "fread failed:");
			result = -1;
			break;
		}
		if (n == 0)
			break;
		if (write_all(out, chunk, (size_t) n) != 0) {
			error("copy_file", "fwrite failed");
			result = -1;
			break;
		}
	}
	close(in);
	if (close(out) != 0 && result == 0) {
		error("copy_file", "fwrite failed");
		result = -1;
	}
	return result;
}

// Opens the folder name in parentFd after creating it when missing, never
// through a link: a link fails with ELOOP, another kind of file with
// ENOTDIR.  The descriptor, or -1 with errno set.
int open_folder_at(int parentFd, const char *name, bool mustBeNew)
{
	if (mkdirat(parentFd, name, 0755) != 0 && (errno != EEXIST || mustBeNew))
		return -1;
	int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd >= 0 || errno != ENOTDIR)
		return fd;
	// O_DIRECTORY reports a link as "not a directory" as well; this look
	// only chooses the message, the refusal did not depend on it.
	struct stat status;
	if (fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
		errno = ELOOP;
	else
		errno = ENOTDIR;
	return -1;
}

// Copies the folder at source into the new folder name in parentFd
// (destination names it).  0 or -1.
int copy_folder(const char *source, int parentFd, const char *name, const char *destination)
{
	DIR *dir = opendir(source);
	if (dir == nullptr) {
		error("copy_recursive", "opendir '%s' failed:", source);
		return -1;
	}
	int dstFd = open_folder_at(parentFd, name, true);
	if (dstFd < 0) {
		error("copy_recursive", "mkdir '%s' failed:", destination);
		closedir(dir);
		return -1;
	}
	char *sourcePath = static_cast<char *>(calloc(1, pathBuffer));
	char *destinationPath = static_cast<char *>(calloc(1, pathBuffer));
	if (sourcePath == nullptr || destinationPath == nullptr) {
		error("copy_recursive", "calloc failed:");
		free(sourcePath);
		free(destinationPath);
		close(dstFd);
		closedir(dir);
		return -1;
	}

	int failed = 0;
	for (;;) {
		// readdir answers null at the end and on an error: only errno
		// tells them apart.
		errno = 0;
		struct dirent *entry = readdir(dir);
		if (entry == nullptr) {
			if (errno != 0) {
				error("copy_recursive", "readdir '%s' failed:", source);
				failed = 1;
			}
			break;
		}
		const char *entryName = entry->d_name;
		if (strcmp(entryName, ".") == 0 || strcmp(entryName, "..") == 0)
			continue;

		int n = snprintf(sourcePath, pathBuffer, "%s/%s", source, entryName);
		if (n < 0 || (size_t) n >= pathBuffer) {
			error("copy_recursive", "src path too long: %s/%s", source, entryName);
			failed = 1;
			continue;
		}
		n = snprintf(destinationPath, pathBuffer, "%s/%s", destination, entryName);
		if (n < 0 || (size_t) n >= pathBuffer) {
			error("copy_recursive", "dst path too long: %s/%s", destination, entryName);
			failed = 1;
			continue;
		}

		struct stat status;
		if (stat(sourcePath, &status) != 0) {
			error("copy_recursive", "stat '%s' failed:", sourcePath);
			failed = 1;
			continue;
		}
		int result = S_ISDIR(status.st_mode)
			? copy_folder(sourcePath, dstFd, entryName, destinationPath)
			: copy_file(sourcePath, dstFd, entryName, destinationPath);
		if (result != 0)
			failed = 1;
	}

	free(sourcePath);
	free(destinationPath);
	close(dstFd);
	closedir(dir);
	if (failed) {
		error("copy_recursive", "some files couldn't be copied");
		return -1;
	}
	return 0;
}

// The lines of one window configuration.
void write_window(FILE *f, const char *title, long type)
{
	static const char rule[] =
		"################################################################################";
	static_assert(sizeof(rule) == 81, "the rule is 80 characters");

	fputs("#VistelCFG\n", f);
	fputs("ConfigFile.Version: 3.4\n", f);
	fputs("ConfigFile.NumWindows: 1\n", f);
	fputs("\n\n", f);
	fprintf(f, "%s\n", rule);
	fprintf(f, "< NEW DISPLAYING WINDOW %s >\n", title);
	fprintf(f, "%s\n", rule);
	fprintf(f, "window_name %s\n", title);
	fputs("window_type single\n"
	      "window_id 1\n"
	      "window_position_x 100\n"
	      "window_position_y 100\n"
	      "window_width 600\n"
	      "window_height 150\n"
	      "window_comm_lines_enabled true\n"
	      "window_flags_enabled false\n"
	      "window_noncolor_mode true\n", f);
	fprintf(f, "window_color_mode %s\n", "window_in_null_gradient_mode");
	fputs("window_logical_filtered true\n"
	      "window_physical_filtered false\n"
	      "window_comm_fromto true\n"
	      "window_comm_tagsize true\n"
	      "window_comm_typeval true\n"
	      "window_units Microseconds\n"
	      "window_maximum_y 1000.0\n"
	      "window_minimum_y 1.0\n"
	      "window_compute_y_max true\n"
	      "window_level thread\n"
	      "window_scale_relative 1.000000000000\n"
	      "window_end_time_relative 1.000000000000\n"
	      "window_object appl { 1, { All } }\n"
	      "window_begin_time_relative 0.000000000000\n"
	      "window_open true\n"
	      "window_drawmode draw_randnotzero\n"
	      "window_drawmode_rows draw_randnotzero\n"
	      "window_pixel_size 1\n"
	      "window_labels_to_draw 1\n", f);

	fputs("window_selected_functions { 14, { ", f);
	fputs("{cpu, Active Thd}, ", f);
	fputs("{appl, Adding}, ", f);
	fputs("{task, Adding}, ", f);
	fprintf(f, "{thread, %s}, ", "Next Evt Val");
	fputs("{node, Adding}, ", f);
	fputs("{system, Adding}, ", f);
	fputs("{workload, Adding}, ", f);
	fputs("{from_obj, All}, ", f);
	fputs("{to_obj, All}, ", f);
	fputs("{tag_msg, All}, ", f);
	fputs("{size_msg, All}, ", f);
	fputs("{bw_msg, All}, ", f);
	fputs("{evt_type, =}, ", f);
	fputs("{evt_value, All} ", f);
	fputs("} }\n", f);

	fputs("window_compose_functions { 9, { ", f);
	fputs("{compose_cpu, As Is}, ", f);
	fputs("{compose_appl, As Is}, ", f);
	fputs("{compose_task, As Is}, ", f);
	fputs("{compose_thread, As Is}, ", f);
	fputs("{compose_node, As Is}, ", f);
	fputs("{compose_system, As Is}, ", f);
	fputs("{compose_workload, As Is}, ", f);
	fputs("{topcompose1, As Is}, ", f);
	fputs("{topcompose2, As Is} ", f);
	fputs("} }\n", f);

	fprintf(f, "window_filter_module evt_type 1 %ld\n", type);
	fprintf(f, "window_filter_module evt_type_label 1 \"%s\"\n", title);
}

// The folder of path's last component below rootFd, every folder on the way
// created when missing and none followed.  The descriptor (which may be
// rootFd itself) and *last, or -1 with errno set.
int open_parent_below(int rootFd, const std::string &path, std::string *last)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(start, end - start);
		if (part == "..") {
			// It would climb out of the root.
			errno = EINVAL;
			return -1;
		}
		if (!part.empty() && part != ".")
			parts.push_back(part);
		start = end + 1;
	}
	if (parts.empty() || path.back() == '/') {
		errno = EISDIR;
		return -1;
	}

	int fd = rootFd;
	for (size_t i = 0; i + 1 < parts.size(); i++) {
		int next = open_folder_at(fd, parts[i].c_str(), false);
		int saved = errno;
		if (fd != rootFd)
			close(fd);
		if (next < 0) {
			errno = saved;
			return -1;
		}
		fd = next;
	}
	*last = parts.back();
	return fd;
}

int cfg_file_write(const char *root, const char *path, const char *title, long type)
{
	char fullPath[pathBuffer];
	int n = snprintf(fullPath, sizeof(fullPath), "%s/%s", root, path);
	if (n < 0 || (size_t) n >= sizeof(fullPath)) {
		error("cfg_file_write", "path too long: %s/%s", root, path);
		return -1;
	}

	int rootFd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (rootFd < 0) {
		error("cfg_file_write", "cannot create path to %s:", fullPath);
		return -1;
	}
	std::string last;
	int dirFd = open_parent_below(rootFd, path, &last);
	if (dirFd < 0) {
		error("cfg_file_write", "cannot create path to %s:", fullPath);
		close(rootFd);
		return -1;
	}

	output_file out;
	int opened = output_open(out, dirFd, last.c_str(), OUTPUT_SMALL_BUFFER);
	int saved = errno;
	if (dirFd != rootFd)
		close(dirFd);
	close(rootFd);
	if (opened != 0) {
		errno = saved;
		error("cfg_file_write", "fopen %s failed:", fullPath);
		return -1;
	}
	write_window(out.f, title, type);
	if (output_close(out) != 0) {
		error("cfg_file_write", "cannot write file '%s':", fullPath);
		return -1;
	}
	return 0;
}

} // namespace

int cfg_generate(const recorder *r)
{
	const char *dir = r->dir.c_str();
	char destination[pathBuffer];
	int n = snprintf(destination, sizeof(destination), "%s/%s", dir, "cfg");
	if (n < 0 || (size_t) n >= sizeof(destination)) {
		error("cfg_generate", "path too long: %s/%s", dir, "cfg");
		return -1;
	}

	// Not stat: a link, even a dangling one, is something in the way.
	struct stat status;
	if (lstat(destination, &status) == 0) {
		warning("directory '%s' already exists, skipping config copy", destination);
		return 0;
	}

	const char *source = secure_getenv("LUMO_CONFIG_DIR");
	if (source == nullptr)
		source = installed_config_dir;
	if (copy_recursive(source, destination) != 0) {
		error("cfg_generate", "cannot copy config files: recursive copy failed");
		return -1;
	}
	return 0;
}

int copy_recursive(const char *source, const char *destination)
{
	return copy_folder(source, AT_FDCWD, destination, destination);
}

int write_cfg(const char *root, const char *path, long index, const char *title_format, const char *argument)
{
	char title[1024];
	if (snprintf(title, sizeof(title), title_format, argument) < 0)
		title[0] = '\0';
	std::string line = output_label(title);
	if (cfg_file_write(root, path, line.c_str(), index + 200) != 0) {
		error("write_cfg", "cfg_file_write failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
