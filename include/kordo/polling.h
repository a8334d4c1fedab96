#ifndef KORDO_POLLING_H
#define KORDO_POLLING_H

/* Polling services are withdrawn: both functions end the process with
 * "Polling services API is no longer supported".  Run periodic work as a
 * task that pauses with kordo_wait_for instead. */

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*kordo_polling_service_t)(void *service_data);

void kordo_register_polling_service(const char *service_name, kordo_polling_service_t service_function, void *service_data);
void kordo_unregister_polling_service(const char *service_name, kordo_polling_service_t service_function, void *service_data);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_POLLING_H */
