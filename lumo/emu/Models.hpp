#ifndef LUMO_EMU_MODELS_HPP
#define LUMO_EMU_MODELS_HPP

// The descriptors of the nine models and their signature lists.

#include "Model.hpp"

namespace lumoemu {

extern model_spec model_lumo;
extern model_spec model_kordo;
extern model_spec model_quav;
extern model_spec model_pindo;
extern model_spec model_dorsk;
extern model_spec model_mpi;
extern model_spec model_kernel;
extern model_spec model_openmp;
extern model_spec model_mirtu;

extern const ev_decl lumo_evlist[];
extern const ev_decl kordo_evlist[];
extern const ev_decl quav_evlist[];
extern const ev_decl pindo_evlist[];
extern const ev_decl dorsk_evlist[];
extern const ev_decl mpi_evlist[];
extern const ev_decl kernel_evlist[];
extern const ev_decl openmp_evlist[];
extern const ev_decl mirtu_evlist[];

// The core model's operations (ModelLumo.cpp).
int model_lumo_probe(emu *e);
int model_lumo_create(emu *e);
int model_lumo_connect(emu *e);
int model_lumo_event(emu *e);
int model_lumo_finish(emu *e);

// The runtime model's operations (ModelKordo.cpp).
int model_kordo_probe(emu *e);
int model_kordo_create(emu *e);
int model_kordo_connect(emu *e);
int model_kordo_event(emu *e);
int model_kordo_finish(emu *e);

// The quav model's operations (ModelQuav.cpp).
int model_quav_probe(emu *e);
int model_quav_create(emu *e);
int model_quav_connect(emu *e);
int model_quav_event(emu *e);
int model_quav_finish(emu *e);

// The OpenMP model's operations (ModelOpenmp.cpp).
int model_openmp_probe(emu *e);
int model_openmp_create(emu *e);
int model_openmp_connect(emu *e);
int model_openmp_event(emu *e);
int model_openmp_finish(emu *e);

// The FPGA task-library model's operations (ModelMirtu.cpp); it has no
// connect operation.
int model_mirtu_probe(emu *e);
int model_mirtu_create(emu *e);
int model_mirtu_event(emu *e);
int model_mirtu_finish(emu *e);

// The stack models' operations (ModelStacks.cpp); the kernel model has no
// finish.
int model_pindo_probe(emu *e);
int model_pindo_create(emu *e);
int model_pindo_connect(emu *e);
int model_pindo_event(emu *e);
int model_pindo_finish(emu *e);
int model_mpi_probe(emu *e);
int model_mpi_create(emu *e);
int model_mpi_connect(emu *e);
int model_mpi_event(emu *e);
int model_mpi_finish(emu *e);
int model_dorsk_probe(emu *e);
int model_dorsk_create(emu *e);
int model_dorsk_connect(emu *e);
int model_dorsk_event(emu *e);
int model_dorsk_finish(emu *e);
int model_kernel_probe(emu *e);
int model_kernel_create(emu *e);
int model_kernel_connect(emu *e);
int model_kernel_event(emu *e);

} // namespace lumoemu

#endif // LUMO_EMU_MODELS_HPP
