#ifndef KORDO_JSON_FILE_HPP
#define KORDO_JSON_FILE_HPP

#include <string>

#include "JsonNode.hpp"

//! A JSON file loaded into a JsonNode tree and written back.  Whether the
//! file exists is decided once, at construction.  No lock: one thread at a
//! time.
class JsonFile {
	std::string _path;
	bool _fileExists;
	JsonNode<double> *_rootNode;

public:
	JsonFile(const std::string &path);
	~JsonFile();

	JsonFile(const JsonFile &) = delete;
	JsonFile &operator=(const JsonFile &) = delete;

	inline const std::string &getPath() const
	{
		return _path;
	}

	inline bool fileExists() const
	{
		return _fileExists;
	}

	//! Owned by the file object, valid until it is destroyed.
	inline JsonNode<double> *getRootNode() const
	{
		return _rootNode;
	}

	//! Empties the tree; the file on disk is not touched.
	void clearFile();

	//! Replaces the tree by the file's contents when the file existed at
	//! construction; a file that is not valid JSON warns and leaves the tree
	//! unchanged.
	void loadData();

	//! Writes the tree to the file, pretty-printed; a file that cannot be
	//! created is fatal.
	void storeData();
};

#endif // KORDO_JSON_FILE_HPP
