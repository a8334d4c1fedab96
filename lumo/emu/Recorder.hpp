#ifndef LUMO_EMU_RECORDER_HPP
#define LUMO_EMU_RECORDER_HPP

// The visualiser traces of one run.  A vsq is one trace: three files with
// one base name in the output directory, the body (Vst.hpp), the event
// configuration (Vsc.hpp) and the row names (Vsr.hpp).  The recorder holds
// the open traces in the order they were opened, which is the order they
// are advanced and closed in.
//
// The files are created when a trace opens and stay open until it closes;
// the body receives its records during the replay, the other two are
// written at close.  Single-threaded.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vsc.hpp"
#include "Vsr.hpp"
#include "Vst.hpp"

namespace lumoemu {

struct vsq {
	std::string dir;
	std::string name;
	vst body;
	vsc conf;
	vsr rows;
};

// Opens "<dir>/<name>.vst", ".vsc" and ".row" for rows rows.  0 or -1.
int vsq_open(vsq *q, int64_t rows, const char *dir, const char *name);
// The body moves to time.  0 or -1.
int vsq_advance(vsq *q, int64_t time);
// Writes and closes the three files: body, configuration, rows.  0 or -1.
int vsq_close(vsq *q);

struct recorder {
	// The output directory, the trace directory.
	std::string dir;
	std::vector<std::unique_ptr<vsq>> traces;
	std::unordered_map<std::string, vsq *> byName;
};

// Sets the output directory and copies the window configurations into it
// (cfg_generate, Cfg.hpp).  0 or -1.
int recorder_init(recorder *r, const char *dir);

// Opens a new trace of that name; null after the messages on failure.
vsq *recorder_add_vsq(recorder *r, const char *name, int64_t rows);
vsq *recorder_find_vsq(recorder *r, const char *name);

// Every trace moves to time, in opening order.  0 or -1.
int recorder_advance(recorder *r, int64_t time);

// Closes every trace in opening order; the first failure stops it there,
// leaving that trace and the later ones unfinished.  0 or -1.
int recorder_finish(recorder *r);

} // namespace lumoemu

#endif // LUMO_EMU_RECORDER_HPP
