#ifndef KORDO_CPU_DEPENDENCY_DATA_HPP
#define KORDO_CPU_DEPENDENCY_DATA_HPP

//! The dependency system's scratch record, one per compute place and per
//! external thread.  Its owners only construct and destroy it; the dependency
//! system gives it its fields.
struct CPUDependencyData {
	CPUDependencyData()
	{
	}
};

#endif // KORDO_CPU_DEPENDENCY_DATA_HPP
