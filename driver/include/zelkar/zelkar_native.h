/* ZELKAR native library (Linux): how a host program takes the IDE's place.
 *
 * There are no windows on this platform. Message boxes and messages for the
 * IDE's window reach the host program through the hooks it registers here.
 * With none registered, a message box's text goes to standard error and the
 * box answers OK at once; window messages are dropped. Nothing ever blocks
 * waiting for a window.
 *
 * Texts are the driver's 8-bit texts; Chinese ones are in code page 936 (GBK).
 */
#ifndef ZELKAR_ZELKAR_NATIVE_H
#define ZELKAR_ZELKAR_NATIVE_H

#include <stdint.h>

#include "zelkar.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of a message box, as the driver expects them. */
#define ZELKAR_ANSWER_OK 1
#define ZELKAR_ANSWER_CANCEL 2

typedef struct ZelkarWindowHooks {
    void* context; /* passed back to every hook */
    /* A modal box owned by 'owner'; answer ZELKAR_ANSWER_OK or _CANCEL. */
    int (*messageBox)(void* context, uintptr_t owner, const char* text, const char* caption, uint32_t style);
    /* PostMessage to the IDE's window: returns at once. */
    void (*postMessage)(void* context, uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    /* SendMessage to the IDE's window: lParam may point to a text or record
     * that is valid only during the call. */
    intptr_t (*sendMessage)(void* context, uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
} ZelkarWindowHooks;

/* Registers the hooks (copied); NULL removes them. Any hook may be NULL. */
ZELKAR_API void zelkar_set_window_hooks(const ZelkarWindowHooks* hooks);

/* HID port: a host program may supply the HID devices itself (a simulated
 * probe, a recorded conversation, a device behind another transport). While
 * a port is registered the driver uses it instead of the operating system's
 * HID devices (hidapi on Linux).
 *
 * Reports are always 65 bytes; byte 0 is the report id, 0 for this probe. */
typedef struct ZelkarHidDeviceInfo {
    const char* path; /* stable for the port's lifetime */
    uint16_t vendorId;
    uint16_t productId;
    uint16_t versionNumber; /* the USB release number */
} ZelkarHidDeviceInfo;

typedef struct ZelkarHidPort {
    void* context; /* passed back to every call */
    /* Fills at most 'capacity' entries in enumeration order and returns how
     * many devices are present (which may exceed capacity). */
    int (*enumerate)(void* context, ZelkarHidDeviceInfo* devices, int capacity);
    /* Opens a device for shared read and write: a non-negative id, or -1
     * when it cannot be opened (for instance held exclusively). */
    intptr_t (*open)(void* context, const char* path);
    /* Writes one report within timeoutMs: 0, or a non-zero error code. */
    uint32_t (*write)(void* context, intptr_t device, const uint8_t* report, unsigned timeoutMs);
    /* Reads one report within timeoutMs: 1 read, 0 timed out, -1 error
     * (for instance the device is gone). */
    int (*read)(void* context, intptr_t device, uint8_t* report, unsigned timeoutMs);
    void (*close)(void* context, intptr_t device);
} ZelkarHidPort;

/* Registers the port (copied); NULL returns to the operating system's HID
 * devices. Register it before a session starts; devices opened through one
 * port are closed through the same port. */
ZELKAR_API void zelkar_set_hid_port(const ZelkarHidPort* port);

/* The wait before each status poll while the target runs after a go, in
 * milliseconds. The IDE's 300 ms is the default; 0 restores it. A stop at a
 * breakpoint is seen at the next poll, so a shorter wait ends short runs
 * sooner: each poll costs a request and an answer on the probe's link, and
 * the bytes of a go are the same apart from the number of polls. zelkar
 * uses 10 ms on the simulated probe and 20 ms on the USB probe. */
#define ZELKAR_DEFAULT_POLL_INTERVAL_MS 300u
ZELKAR_API void zelkar_set_poll_interval(unsigned milliseconds);

#ifdef __cplusplus
}
#endif

#endif
