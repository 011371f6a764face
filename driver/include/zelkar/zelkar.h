/* ZELKAR target driver: the twelve exports the IDE calls.
 *
 * Every argument is a 32-bit word in the IDE's 32-bit process; pointers keep
 * their natural width in a native 64-bit build. The records the pointers
 * lead to are described in the IDE's own terms (address record, breakpoint
 * record, options record); the driver reads and writes them in place and
 * never frees them.
 */
#ifndef ZELKAR_ZELKAR_H
#define ZELKAR_ZELKAR_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(ZELKAR_BUILDING_DRIVER)
#define ZELKAR_API __declspec(dllexport)
#else
#define ZELKAR_API __declspec(dllimport)
#endif
#define ZELKAR_CALL __cdecl
#else
#define ZELKAR_API __attribute__((visibility("default")))
#define ZELKAR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZELKAR_API uint32_t ZELKAR_CALL AG_Init(uint32_t code, void* argument);
ZELKAR_API uint32_t ZELKAR_CALL AG_MemAtt(uint32_t code, uint32_t attribute, void* request);
ZELKAR_API uint32_t ZELKAR_CALL AG_MemAcc(uint32_t code, uint8_t* buffer, void* request, uint32_t count);
ZELKAR_API uint32_t ZELKAR_CALL AG_RegAcc(uint32_t code, uint32_t item, void* value);
ZELKAR_API uint32_t ZELKAR_CALL AG_AllReg(uint32_t code, void* record);
ZELKAR_API uint32_t ZELKAR_CALL AG_BpInfo(uint32_t code, void* request);
ZELKAR_API void* ZELKAR_CALL AG_BreakFunc(uint32_t code, uint32_t unused, void* request, void* record);
ZELKAR_API uint32_t ZELKAR_CALL AG_GoStep(uint32_t code, uint32_t count, void* request);
ZELKAR_API uint32_t ZELKAR_CALL AG_HistFunc(uint32_t type, int32_t index, int32_t direction);
ZELKAR_API uint32_t ZELKAR_CALL AG_Serial(uint32_t code, uint32_t first, uint32_t second, uint32_t data);
ZELKAR_API uint32_t ZELKAR_CALL DllUv3Cap(uint32_t code, void* record);
ZELKAR_API uint32_t ZELKAR_CALL EnumUv351(void* block, uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
