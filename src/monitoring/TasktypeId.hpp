#ifndef KORDO_TASKTYPE_ID_HPP
#define KORDO_TASKTYPE_ID_HPP

#include <string>

//! The key of a task type in monitoring: its label and where it was
//! declared.  Ordered by label, then by declaration source; two keys are
//! one task type exactly when both texts are equal.  Either text may be
//! empty (a spawned function's type has no source of the program's).
class TasktypeId {
	std::string _taskLabel;
	std::string _taskDeclarationSource;

public:
	TasktypeId(const std::string &label, const std::string &declarationSource) :
		_taskLabel(label),
		_taskDeclarationSource(declarationSource)
	{
	}

	inline const std::string &getTaskLabel() const
	{
		return _taskLabel;
	}

	inline const std::string &getTaskDeclarationSource() const
	{
		return _taskDeclarationSource;
	}

	inline bool operator<(const TasktypeId &other) const
	{
		const int byLabel = _taskLabel.compare(other._taskLabel);
		if (byLabel != 0)
			return byLabel < 0;
		return _taskDeclarationSource < other._taskDeclarationSource;
	}
};

#endif // KORDO_TASKTYPE_ID_HPP
