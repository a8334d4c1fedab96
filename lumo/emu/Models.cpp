/*
 * Defines the nine model descriptors and the null-terminated list through which they can be
 * walked. Each descriptor ties a name, a version string and a one-character id to an event list
 * and then to the probe, create, connect, event and finish functions, in that order. The ids must
 * stay distinct, since an event's first character names its model.
 */
#include "Models.hpp"

namespace lumoemu {

model_spec model_lumo = {"lumo", "1.1.0", 'O', lumo_evlist, model_lumo_probe, model_lumo_create, model_lumo_connect,
	model_lumo_event, model_lumo_finish, nullptr};
model_spec model_kordo = {"kordo", "1.1.0", '6', kordo_evlist, model_kordo_probe, model_kordo_create,
	model_kordo_connect, model_kordo_event, model_kordo_finish, nullptr};
model_spec model_quav = {"quav", "2.6.0", 'V', quav_evlist, model_quav_probe, model_quav_create, model_quav_connect,
	model_quav_event, model_quav_finish, nullptr};
model_spec model_pindo = {"pindo", "1.0.0", 'D', pindo_evlist, model_pindo_probe, model_pindo_create,
	model_pindo_connect, model_pindo_event, model_pindo_finish, nullptr};
model_spec model_dorsk = {"dorsk", "1.0.0", 'T', dorsk_evlist, model_dorsk_probe, model_dorsk_create,
	model_dorsk_connect, model_dorsk_event, model_dorsk_finish, nullptr};
model_spec model_mpi = {"mpi", "1.0.0", 'M', mpi_evlist, model_mpi_probe, model_mpi_create, model_mpi_connect,
	model_mpi_event, model_mpi_finish, nullptr};
// The null after the event function is the finish slot, which this model leaves empty.
model_spec model_kernel = {"kernel", "1.0.0", 'K', kernel_evlist, model_kernel_probe, model_kernel_create,
	model_kernel_connect, model_kernel_event, nullptr, nullptr};
model_spec model_openmp = {"openmp", "1.2.1", 'P', openmp_evlist, model_openmp_probe, model_openmp_create,
	model_openmp_connect, model_openmp_event, model_openmp_finish, nullptr};
// Here the connect slot is the null one.
model_spec model_mirtu = {"mirtu", "1.0.0", 'X', mirtu_evlist, model_mirtu_probe, model_mirtu_create, nullptr,
	model_mirtu_event, model_mirtu_finish, nullptr};

// Code walking this array stops at the final nullptr, so new models go before it.
model_spec *const models[] = {
	&model_lumo, &model_kordo, &model_quav, &model_pindo, &model_dorsk,
	&model_mpi, &model_kernel, &model_openmp, &model_mirtu, nullptr,
};

} // namespace lumoemu
