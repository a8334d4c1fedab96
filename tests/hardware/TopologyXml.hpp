/*
 * Turns a small machine description into hwloc XML text, which tests inject as the topology in
 * place of the real host's. The caller changes the defaults it cares about and passes the
 * description to the generator, which walks nodes, cores and threads in nested loops and opens and
 * closes elements in step. CPU and node sets are 64-bit masks computed from running indexes, so
 * sibling sets are disjoint and each parent's CPU set covers its children's. Nothing is validated:
 * counts must fit the masks and distances must match the node count.
 */
#ifndef KORDO_TESTS_TOPOLOGY_XML_HPP
#define KORDO_TESTS_TOPOLOGY_XML_HPP

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Writes hwloc XML topologies for the tests: one package; per NUMA node a
// group holding the node, an optional L3, and its cores, each core under its
// own L2 and L1.  PUs are numbered node by node, core by core, thread by
// thread; nodes with CPUs get OS indexes 0.. and memory-only nodes follow.
struct TopologySpec {
	unsigned numaNodes = 1;
	unsigned coresPerNode = 2;
	unsigned threadsPerCore = 1;
	unsigned memoryOnlyNodes = 0;
	bool l3 = true;
	uint64_t l3Size = 8u << 20;
	unsigned l3Depth = 3;
	unsigned l3Type = 0; // 0 unified, 1 data
	bool l3Inclusive = true;
	// Shared by the L1, L2 and L3 elements.
	unsigned lineSize = 64;
	uint64_t l2Size = 1u << 20;
	// Row by row in OS index order, memory-only nodes included: three nodes in total need nine
	// values.
	std::vector<uint64_t> distances; // empty: no matrix
};

// Pads to eight hex digits but widens for larger masks; 64 bits need 19 characters with prefix and
// terminator, so the buffer suffices.
inline std::string hexSet(uint64_t bits)
{
	char text[32];
	snprintf(text, sizeof(text), "0x%08llx", (unsigned long long) bits);
	return text;
}

inline std::string setAttributes(uint64_t cpus, uint64_t nodes)
{
	return " cpuset=\"" + hexSet(cpus) + "\" complete_cpuset=\"" + hexSet(cpus) + "\" nodeset=\"" + hexSet(nodes)
		+ "\" complete_nodeset=\"" + hexSet(nodes) + "\"";
}

inline std::string topologyXml(const TopologySpec &spec)
{
	const unsigned pusPerNode = spec.coresPerNode * spec.threadsPerCore;
	const unsigned numPUs = spec.numaNodes * pusPerNode;
	const unsigned totalNodes = spec.numaNodes + spec.memoryOnlyNodes;
	// Shifting a 64-bit value by 64 is undefined, hence the separate case for a full mask. Eight
	// PUs give 0xff.
	const uint64_t allCPUs = (numPUs == 64) ? ~(uint64_t) 0 : (((uint64_t) 1 << numPUs) - 1);
	const uint64_t allNodes = ((uint64_t) 1 << totalNodes) - 1;

	std::ostringstream xml;
	xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE topology SYSTEM \"hwloc2.dtd\">\n<topology version=\"2.0\">\n";
	xml << "<object type=\"Machine\" os_index=\"0\"" << setAttributes(allCPUs, allNodes)
		<< " allowed_cpuset=\"" << hexSet(allCPUs) << "\" allowed_nodeset=\"" << hexSet(allNodes) << "\">\n";
	// These sit directly under the machine with an empty CPU set, outside the package, whose node
	// set leaves them out.
	for (unsigned m = 0; m < spec.memoryOnlyNodes; m++) {
		const unsigned os = spec.numaNodes + m;
		xml << "<object type=\"NUMANode\" os_index=\"" << os << "\"" << setAttributes(0, (uint64_t) 1 << os)
			<< " local_memory=\"1073741824\"/>\n";
	}
	xml << "<object type=\"Package\" os_index=\"0\"" << setAttributes(allCPUs, ((uint64_t) 1 << spec.numaNodes) - 1) << ">\n";
	// Runs on across nodes, so core and PU numbers are unique machine-wide.
	unsigned core = 0;
	for (unsigned n = 0; n < spec.numaNodes; n++) {
		// With four PUs per node, node 1 gets 0xf << 4 = 0xf0.
		const uint64_t nodeCPUs = (((uint64_t) 1 << pusPerNode) - 1) << (n * pusPerNode);
		const uint64_t nodeBit = (uint64_t) 1 << n;
		xml << "<object type=\"Group\"" << setAttributes(nodeCPUs, nodeBit) << " kind=\"1001\" subkind=\"0\">\n";
		xml << "<object type=\"NUMANode\" os_index=\"" << n << "\"" << setAttributes(nodeCPUs, nodeBit) << " local_memory=\"1073741824\"/>\n";
		if (spec.l3) {
			xml << "<object type=\"L3Cache\"" << setAttributes(nodeCPUs, nodeBit) << " cache_size=\"" << spec.l3Size
				<< "\" depth=\"" << spec.l3Depth << "\" cache_linesize=\"" << spec.lineSize
				<< "\" cache_associativity=\"0\" cache_type=\"" << spec.l3Type << "\">\n";
			xml << "<info name=\"Inclusive\" value=\"" << (spec.l3Inclusive ? 1 : 0) << "\"/>\n";
		}
		for (unsigned c = 0; c < spec.coresPerNode; c++, core++) {
			// With two threads per core, core 3 gets 0x3 << 6 = 0xc0.
			const uint64_t coreCPUs = (((uint64_t) 1 << spec.threadsPerCore) - 1) << (core * spec.threadsPerCore);
			xml << "<object type=\"L2Cache\"" << setAttributes(coreCPUs, nodeBit) << " cache_size=\"" << spec.l2Size
				<< "\" depth=\"2\" cache_linesize=\"" << spec.lineSize << "\" cache_associativity=\"0\" cache_type=\"0\">\n";
			xml << "<object type=\"L1Cache\"" << setAttributes(coreCPUs, nodeBit) << " cache_size=\"32768\" depth=\"1\" cache_linesize=\""
				<< spec.lineSize << "\" cache_associativity=\"0\" cache_type=\"1\">\n";
			xml << "<object type=\"Core\" os_index=\"" << core << "\"" << setAttributes(coreCPUs, nodeBit) << ">\n";
			for (unsigned t = 0; t < spec.threadsPerCore; t++) {
				const unsigned pu = core * spec.threadsPerCore + t;
				xml << "<object type=\"PU\" os_index=\"" << pu << "\"" << setAttributes((uint64_t) 1 << pu, nodeBit) << "/>\n";
			}
			// Closes the core, its L1 and its L2, innermost first.
			xml << "</object>\n</object>\n</object>\n";
		}
		if (spec.l3)
			xml << "</object>\n";
		xml << "</object>\n";
	}
	xml << "</object>\n</object>\n";
	if (!spec.distances.empty()) {
		xml << "<distances2 type=\"NUMANode\" nbobjs=\"" << totalNodes << "\" kind=\"5\" name=\"NUMALatency\" indexing=\"os\">\n";
		// The length counts characters: one digit and a space per index, so at most ten nodes fit.
		xml << "<indexes length=\"" << 2 * totalNodes << "\">";
		for (unsigned i = 0; i < totalNodes; i++)
			xml << i << " ";
		// Three characters per value, so each distance must have two digits: 10, 20, 20, 10 give
		// 12.
		xml << "</indexes>\n<u64values length=\"" << 3 * spec.distances.size() << "\">";
		for (uint64_t value : spec.distances)
			xml << value << " ";
		xml << "</u64values>\n</distances2>\n";
	}
	xml << "</topology>\n";
	return xml.str();
}

#endif // KORDO_TESTS_TOPOLOGY_XML_HPP
