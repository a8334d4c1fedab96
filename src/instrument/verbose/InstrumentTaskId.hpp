#ifndef KORDO_INSTRUMENT_VERBOSE_TASK_ID_HPP
#define KORDO_INSTRUMENT_VERBOSE_TASK_ID_HPP

namespace Instrument {
	//! Identifies one task: the number enterCreateTask hands out, from 0 on;
	//! -1 (the default) is no task.  Printed in signed decimal.
	struct task_id_t {
		typedef long int inner_type_t;

		inner_type_t _id;

		task_id_t() : _id(-1)
		{
		}

		explicit task_id_t(inner_type_t id) : _id(id)
		{
		}

		operator inner_type_t() const
		{
			return _id;
		}

		bool operator==(task_id_t const &other) const
		{
			return _id == other._id;
		}

		bool operator!=(task_id_t const &other) const
		{
			return _id != other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_TASK_ID_HPP
