#ifndef KORDO_CONFIG_H
#define KORDO_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Requires that the runtime's effective configuration satisfies conditions.
 *
 * config_conditions: a NUL-terminated text of items separated by commas; each
 * item is an option name, one of the operators "==", "!=", ">=", "<=", ">"
 * and "<", and a value, with optional white space around name and value.
 * Names are matched in lower case; values keep their case.  Empty items are
 * skipped; an empty text does nothing.  Must not be null.
 *
 * Conditions given before the runtime finishes pre-initialisation are
 * collected and tested together, in call order, at its end; later ones are
 * tested during the call.  A condition that does not hold, or that cannot be
 * read (no operator, an unknown or list option, a value that is not of the
 * option's kind), ends the process with a fatal error naming it.  Returns
 * only when every tested condition held.  Any thread may call it, also
 * concurrently with pre-initialisation.  The text is copied; the caller
 * keeps ownership.
 */
void kordo_config_assert(const char *config_conditions);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_CONFIG_H */
