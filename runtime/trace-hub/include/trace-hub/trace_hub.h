/* trace-hub: the log dispatcher that the adapter hands its finished log texts to.
 *
 * A client binds through the exported table `trace_hub_descriptor`: `init` fills the client's
 * register and log slots and keeps the client's two callbacks; `deinit` unbinds the client.
 * Thresholds come from the environment (see the README): TRACE_HUB_LEVELS and TRACE_HUB_FILE.
 */
#ifndef TRACE_HUB_TRACE_HUB_H
#define TRACE_HUB_TRACE_HUB_H

#include <stdint.h>

#if defined(_WIN32)
#define TRACE_HUB_API __declspec(dllexport)
#else
#define TRACE_HUB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the id of the logger `name` and its current threshold (messages pass at level >= threshold). */
typedef int32_t (*TraceHubRegisterFunction)(const char* name, uint64_t* id, uint32_t* threshold);
/* Writes one finished text; `text` is only valid during the call. The last two values are reserved (0). */
typedef int32_t (*TraceHubLogFunction)(
    uint64_t id, uint32_t level, const char* text, uint32_t reserved32, uint64_t reserved64);
/* Client callback: the hub goes away; the client must stop calling it. */
typedef int32_t (*TraceHubDetachCallback)(void);
/* Client callback: the threshold of logger `id` changed. */
typedef void (*TraceHubSetLevelCallback)(uint64_t id, uint32_t threshold);

typedef struct TraceHubDescriptor {
    /* Binds `client`; fills both slots before it returns. May call `setLevel` before it returns. */
    int32_t (*init)(void* client, TraceHubDetachCallback detach, TraceHubSetLevelCallback setLevel,
        TraceHubRegisterFunction* registerSlot, TraceHubLogFunction* logSlot);
    /* Unbinds `client`. */
    int32_t (*deinit)(void* client);
} TraceHubDescriptor;

TRACE_HUB_API extern const TraceHubDescriptor trace_hub_descriptor;

/* Control functions of this stand-in, for tests and demonstrations. */

/* Sets the threshold of logger `name` and tells a bound client at once. */
TRACE_HUB_API void trace_hub_sim_set_level(const char* name, uint32_t threshold);
/* Unbinds the bound client through its detach callback. */
TRACE_HUB_API void trace_hub_sim_detach(void);
/* The next init refuses its client: it returns `code` (not 0) and fills neither slot. */
TRACE_HUB_API void trace_hub_sim_fail_next_init(int32_t code);
/* At the client's next deinit, before it is unbound: sets the threshold of the known logger
 * `name` and tells the client through its set-level callback, then calls its detach callback. */
TRACE_HUB_API void trace_hub_sim_call_back_in_deinit(const char* name, uint32_t threshold);

#ifdef __cplusplus
}
#endif

#endif
