/*
 * Builds trace directories from descriptions of threads, including ones that break the format. For
 * each thread, writeThread stores the metadata text and then the encoded events, and the thread's
 * own hooks may change either before it reaches the disk. StreamFileWriter shares the header and
 * event encoding but writes one event at a time, so a long stream need not be held in memory.
 */
#include "TraceWriter.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testtrace {

namespace {

void appendLittleEndian(std::string &out, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; i++)
		out.push_back((char) (uint8_t) (value >> (8 * i)));
}

} // namespace

Event event(const char *mcv, uint64_t clock, std::vector<uint8_t> payload)
{
	return Event{mcv, clock, std::move(payload), false};
}

Event jumboEvent(const char *mcv, uint64_t clock, std::vector<uint8_t> data)
{
	return Event{mcv, clock, std::move(data), true};
}

std::vector<uint8_t> fields(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> all;
	for (const auto &part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}

// Walks the key one part at a time, creating objects on the way: "lumo.lib.version" enters lumo,
// then lib, and sets version there. A value in the middle of the path that is not an object is
// replaced by an empty one, and an existing last member is overwritten.
void setDotted(nlohmann::ordered_json &object, const std::string &key, nlohmann::ordered_json value)
{
	nlohmann::ordered_json *current = &object;
	size_t start = 0;
	for (;;) {
		size_t dot = key.find('.', start);
		std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
		if (dot == std::string::npos) {
			(*current)[part] = std::move(value);
			return;
		}
		nlohmann::ordered_json &next = (*current)[part];
		if (!next.is_object())
			next = nlohmann::ordered_json::object();
		current = &next;
		start = dot + 1;
	}
}

// Later steps win: the entries of extra can replace the standard members set before them, and
// editMetadata sees the finished object last, so it can also remove members.
nlohmann::ordered_json metadataOf(const Thread &thread)
{
	nlohmann::ordered_json meta = nlohmann::ordered_json::object();
	setDotted(meta, "version", 3);
	setDotted(meta, "lumo.lib.version", "1.13.0");
	setDotted(meta, "lumo.lib.commit", "unknown");
	setDotted(meta, "lumo.part", "thread");
	setDotted(meta, "lumo.tid", thread.tid);
	setDotted(meta, "lumo.pid", thread.pid);
	setDotted(meta, "lumo.loom", thread.loom);
	setDotted(meta, "lumo.app_id", thread.appId);
	setDotted(meta, "lumo.require.lumo", "1.1.0");
	for (const auto &model : thread.require)
		setDotted(meta, "lumo.require." + model.first, model.second);
	if (thread.rank) {
		setDotted(meta, "lumo.rank", *thread.rank);
		setDotted(meta, "lumo.nranks", thread.nranks);
	}
	if (!thread.cpus.empty()) {
		nlohmann::ordered_json cpus = nlohmann::ordered_json::array();
		for (const Cpu &cpu : thread.cpus)
			cpus.push_back({{"index", cpu.index}, {"phyid", cpu.phyid}});
		setDotted(meta, "lumo.loom_cpus", cpus);
	}
	for (const MarkType &mark : thread.marks) {
		std::string base = "lumo.mark." + std::to_string(mark.type);
		setDotted(meta, base + ".title", mark.title);
		setDotted(meta, base + ".chan_type", mark.stack ? "stack" : "single");
		for (const auto &label : mark.labels)
			setDotted(meta, base + ".labels." + std::to_string(label.first), label.second);
	}
	for (const auto &entry : thread.extra)
		setDotted(meta, entry.first, entry.second);
	if (thread.finished)
		setDotted(meta, "lumo.finished", 1);
	if (thread.editMetadata)
		thread.editMetadata(meta);
	return meta;
}

// A given metadataText is used as it stands, so metadataOf and its editMetadata hook do not run
// and the comments flag has no effect.
std::string metadataTextOf(const Thread &thread)
{
	if (thread.metadataText)
		return *thread.metadataText;
	std::string text = metadataOf(thread).dump(4);
	if (thread.comments) {
		// A block comment before the object, a line comment inside it.
		size_t firstLine = text.find('\n');
		// The first line of an indented object is its opening brace, so the comment lands inside
		// the object. An object left empty dumps as "{}" without a newline and gets no inner
		// comment.
		if (firstLine != std::string::npos)
			text.insert(firstLine + 1, "    // line comment, \"quoted\" and {braced}\n");
		text = "/* block comment\n   over two lines */\n" + text + "\n// trailing comment\n";
	} else {
		text += "\n";
	}
	return text;
}

std::string streamHeader()
{
	std::string header = "lumo";
	appendLittleEndian(header, 1, 4);
	return header;
}

std::string encodeEvent(const Event &event)
{
	if (event.mcv.size() != 3)
		throw std::invalid_argument("an event code has three characters: " + event.mcv);
	std::string record;
	uint8_t flags;
	if (event.jumbo) {
		// Bit 0x10 marks a jumbo event, and the nibble 3 stands for its 4-byte size field by the
		// same size-less-one rule as below.
		flags = 0x13;
	} else {
		size_t size = event.payload.size();
		// One byte would be encoded as 0, which already means no payload, and 17 would need 16,
		// which does not fit the nibble.
		if (size == 1 || size > 16)
			throw std::invalid_argument("a normal payload is 0 or 2 to 16 bytes");
		flags = (uint8_t) (size == 0 ? 0 : size - 1);
	}
	record.push_back((char) flags);
	record += event.mcv;
	appendLittleEndian(record, event.clock, 8);
	if (event.jumbo)
		appendLittleEndian(record, event.payload.size(), 4);
	record.append(event.payload.begin(), event.payload.end());
	return record;
}

std::string streamBytes(const std::vector<Event> &events)
{
	std::string bytes = streamHeader();
	for (const Event &event : events)
		bytes += encodeEvent(event);
	return bytes;
}

std::string threadFolder(const Thread &thread)
{
	if (!thread.folder.empty())
		return thread.folder;
	return "loom." + thread.loom + "/proc." + std::to_string(thread.pid) + "/thread." + std::to_string(thread.tid);
}

void writeFile(const std::string &path, const std::string &content)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(content.data(), (std::streamsize) content.size());
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

// The metadata is written even when noStream leaves out the event file. editStream works on the
// encoded bytes, so it can cut or corrupt them in ways encodeEvent would refuse.
void writeThread(const std::string &root, const Thread &thread)
{
	std::string folder = root + "/" + threadFolder(thread);
	std::filesystem::create_directories(folder);
	writeFile(folder + "/stream.json", metadataTextOf(thread));
	if (thread.noStream)
		return;
	std::string bytes = streamBytes(thread.events);
	if (thread.editStream)
		thread.editStream(bytes);
	writeFile(folder + "/stream.obs", bytes);
}

void writeTrace(const std::string &root, const std::vector<Thread> &threads)
{
	std::filesystem::create_directories(root);
	for (const Thread &thread : threads)
		writeThread(root, thread);
}

StreamFileWriter::StreamFileWriter(const std::string &path) : _file(fopen(path.c_str(), "wb"))
{
	if (_file == nullptr)
		throw std::runtime_error("cannot create " + path);
	std::string header = streamHeader();
	fwrite(header.data(), 1, header.size(), _file);
}

// Closes the file when close was not called, for example while an exception unwinds; a write error
// goes unreported on this path.
StreamFileWriter::~StreamFileWriter()
{
	if (_file != nullptr)
		fclose(_file);
}

void StreamFileWriter::add(const Event &event)
{
	_record = encodeEvent(event);
	fwrite(_record.data(), 1, _record.size(), _file);
}

void StreamFileWriter::close()
{
	// The error flag must be read before fclose releases the file. In the next line fclose stands
	// first so that it runs even after a failed write, and _file is cleared before the throw so
	// that the destructor does not close it again.
	bool failed = ferror(_file) != 0;
	failed = (fclose(_file) != 0) || failed;
	_file = nullptr;
	if (failed)
		throw std::runtime_error("writing a stream file failed");
}

} // namespace testtrace
