#ifndef KORDO_TASK_INFO_DATA_HPP
#define KORDO_TASK_INFO_DATA_HPP

#include <string>

#include <InstrumentTasktypeData.hpp>

class TasktypeStatistics;

//! The runtime's side of one registered task type, reached through the
//! record's task_type_data.  Label and source are written once, under the
//! registry's lock, before the record points here; the instrumentation id
//! and statistics by their subsystems at start-up.
class TaskInfoData {
	std::string _taskTypeLabel;
	std::string _taskDeclarationSource;
	Instrument::TasktypeInstrument _instrumentId;
	TasktypeStatistics *_taskTypeStatistics;

public:
	TaskInfoData() :
		_taskTypeLabel(),
		_taskDeclarationSource(),
		_instrumentId(),
		_taskTypeStatistics(nullptr)
	{
	}

	inline const std::string &getTaskTypeLabel() const
	{
		return _taskTypeLabel;
	}

	inline void setTaskTypeLabel(const std::string &label)
	{
		_taskTypeLabel = label;
	}

	inline const std::string &getTaskDeclarationSource() const
	{
		return _taskDeclarationSource;
	}

	inline void setTaskDeclarationSource(const std::string &source)
	{
		_taskDeclarationSource = source;
	}

	inline Instrument::TasktypeInstrument &getInstrumentationId()
	{
		return _instrumentId;
	}

	inline void setTasktypeStatistics(TasktypeStatistics *statistics)
	{
		_taskTypeStatistics = statistics;
	}

	inline TasktypeStatistics *getTasktypeStatistics() const
	{
		return _taskTypeStatistics;
	}
};

#endif // KORDO_TASK_INFO_DATA_HPP
