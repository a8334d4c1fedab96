#ifndef KORDO_FINAL_H
#define KORDO_FINAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the calling task is final.  Must be called from a task. */
int kordo_in_final(void);

/* Non-zero when the calling task is final or if(0), so the code it creates
 * runs serially.  Must be called from a task. */
int kordo_in_serial_context(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FINAL_H */
