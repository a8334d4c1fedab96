#include <cassert>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>

#include "MonitoredCounters.hpp"
#include "Monitoring.hpp"
#include "Tasktype.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/JsonFile.hpp"

// The wisdom file: one JSON object whose members are named by task-type
// labels, taken literally (dots included: the members are reached with the
// direct-label operations only), each an object holding the normalised
// cost, "NORMALIZED_COST", and the normalised value of each monitored
// counter, by the counter's name.  The values are written as texts of 17
// significant digits, which read back to the same double, and read from a
// text or a number.
//
// One member per label: types that share a label (they differ in where they
// were declared) write the mean of their normalised costs weighted by their
// samples, and each of them is seeded once from it at the next start.

namespace {
	const char *const wisdomPath = "./.kordo-monitoring-wisdom.json";
	const char *const costName = "NORMALIZED_COST";

	//! What one member seeds a type with; -1.0 for a value it lacks.
	struct Seeds {
		double cost;
		std::vector<double> counters;
	};

	//! The value named name in member, when it holds one that reads as a
	//! normalised figure (a number, not negative); otherwise -1.0, with the
	//! warning of an unreadable value when there is one.
	double readSeed(const JsonNode<> &member, const std::string &name)
	{
		if (!member.dataExists(name))
			return -1.0;
		double value = -1.0;
		if (!member.getDirectData(name, value))
			return -1.0;
		if (!std::isfinite(value) || value < 0.0) {
			FatalErrorHandler::warn("Could not convert JSON data with label: ", name);
			return -1.0;
		}
		return value;
	}

	Seeds readSeeds(const JsonNode<> &member)
	{
		Seeds seeds;
		seeds.cost = readSeed(member, costName);
		for (size_t i = 0; i < MonitoredCounters::count(); i++)
			seeds.counters.push_back(readSeed(member, MonitoredCounters::name(i)));
		return seeds;
	}

	//! Whether node is an object with named members (or empty), which the
	//! store can add to: a member holding a value or an array is replaced.
	bool holdsMembers(const JsonNode<> &node)
	{
		const JsonNode<>::inner_node_t &inner = node.getInnerNode();
		if (!inner.data().empty())
			return false;
		for (const auto &child : inner) {
			if (child.first.empty())
				return false;
		}
		return true;
	}

	std::string wisdomText(double value)
	{
		char text[64];
		snprintf(text, sizeof(text), "%.17g", value);
		return text;
	}

	//! A weighted mean in the making.
	struct WeightedSum {
		double sum = 0.0;
		size_t weight = 0;

		void add(double mean, size_t samples)
		{
			sum += mean * (double) samples;
			weight += samples;
		}
	};

	//! What one label stores.
	struct LabelWisdom {
		std::string label;
		JsonNode<> member;
		WeightedSum cost;
		std::vector<WeightedSum> counters;
	};
}

void Monitoring::loadMonitoringWisdom()
{
	_wisdom = new JsonFile(wisdomPath);
	assert(_wisdom != nullptr && "_wisdom != nullptr");
	// The file's reader reports what does not parse, but a read that fails
	// (the path is a folder) escapes it as a stream exception: the same
	// warning, and the run starts without stored values.
	try {
		_wisdom->loadData();
	} catch (const std::exception &) {
		FatalErrorHandler::warn("JSON error when trying to load data from '", _wisdom->getPath(), "'");
	}

	JsonNode<> *rootNode = _wisdom->getRootNode();
	assert(rootNode != nullptr && "rootNode != nullptr");

	// The first member of each label; a later one of the same name, which
	// an earlier version wrote per type, would seed the same types again.
	std::map<std::string, JsonNode<>> members;
	rootNode->traverseChildrenNodes([&](const std::string &label, const JsonNode<> &member) {
		members.emplace(label, member);
	});

	// Each member is read once, when a type first asks for it.
	std::map<std::string, Seeds> seeds;
	Tasktype::processAllTasktypes([&](const std::string &label, const std::string &, TasktypeStatistics &statistics) {
		auto member = members.find(label);
		if (member == members.end())
			return;
		auto read = seeds.find(label);
		if (read == seeds.end())
			read = seeds.emplace(label, readSeeds(member->second)).first;

		const Seeds &typeSeeds = read->second;
		if (typeSeeds.cost != -1.0)
			statistics.insertNormalizedTime(typeSeeds.cost);
		for (size_t i = 0; i < typeSeeds.counters.size(); i++) {
			if (typeSeeds.counters[i] != -1.0)
				statistics.insertNormalizedCounter(i, typeSeeds.counters[i]);
		}
	});
}

void Monitoring::storeMonitoringWisdom()
{
	assert(_wisdom != nullptr && "_wisdom != nullptr");
	JsonNode<> *rootNode = _wisdom->getRootNode();
	assert(rootNode != nullptr && "rootNode != nullptr");

	const size_t numCounters = MonitoredCounters::count();

	// The registry is in label order, so the types of a label come in a row.
	std::vector<LabelWisdom> labels;
	Tasktype::processAllTasktypes([&](const std::string &label, const std::string &, TasktypeStatistics &statistics) {
		if (labels.empty() || labels.back().label != label) {
			LabelWisdom wisdom;
			wisdom.label = label;
			// What an earlier run wrote stays, counters not monitored now
			// among it.
			if (rootNode->childNodeExists(label)) {
				wisdom.member = rootNode->getDirectChildNode(label);
				if (!holdsMembers(wisdom.member))
					wisdom.member = JsonNode<>();
			}
			wisdom.counters.resize(numCounters);
			labels.push_back(wisdom);
		}

		LabelWisdom &wisdom = labels.back();
		wisdom.cost.add(statistics.getTimingRollingAverage(), statistics.getTimingNumSamples());
		for (size_t i = 0; i < numCounters; i++)
			wisdom.counters[i].add(statistics.getCounterRollingAverage(i), statistics.getCounterNumSamples(i));
	});

	// A label without samples (its types registered but never run) stores
	// nothing new: a cost of 0 would predict 0 for its next instances.
	for (LabelWisdom &wisdom : labels) {
		if (wisdom.cost.weight > 0)
			wisdom.member.addDirectData(costName, wisdomText(wisdom.cost.sum / (double) wisdom.cost.weight));
		for (size_t i = 0; i < numCounters; i++) {
			const WeightedSum &counter = wisdom.counters[i];
			if (counter.weight > 0)
				wisdom.member.addDirectData(MonitoredCounters::name(i), wisdomText(counter.sum / (double) counter.weight));
		}
	}

	// Members of labels that no type of this run carries go.
	_wisdom->clearFile();
	for (const LabelWisdom &wisdom : labels)
		rootNode->addChildNode(wisdom.label, wisdom.member);

	// Written here rather than by the file object, whose failure is fatal:
	// a run that has finished is not aborted for its wisdom, and the report
	// still comes.
	const std::string &path = _wisdom->getPath();
	std::ofstream file(path.c_str(), std::ios_base::out | std::ios_base::trunc);
	bool written = file.is_open();
	if (written) {
		try {
			boost::property_tree::write_json(file, rootNode->getInnerNode(), true);
			file.flush();
		} catch (const boost::property_tree::json_parser_error &) {
			written = false;
		}
		written = written && !file.fail();
		file.close();
	}
	if (!written)
		FatalErrorHandler::warn("Unable to create a file in '", path, "'");

	delete _wisdom;
	_wisdom = nullptr;
}
