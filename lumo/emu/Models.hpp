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

} // namespace lumoemu

#endif // LUMO_EMU_MODELS_HPP
