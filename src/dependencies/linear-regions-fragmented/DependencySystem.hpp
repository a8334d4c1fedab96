#ifndef KORDO_DEPENDENCY_SYSTEM_HPP
#define KORDO_DEPENDENCY_SYSTEM_HPP

//! Start-up of the dependency engine; it has nothing to shut down.
class DependencySystem {
public:
	//! Called once by start-up: records which engine this runtime uses.
	static void initialize();
};

#endif // KORDO_DEPENDENCY_SYSTEM_HPP
