/* The printer-management library's outside face: flat functions over an
 * opaque session handle. Readable by C and C++ callers. Results are 32-bit
 * codes (0 success, negative failures) unless said otherwise; the three
 * yes/no functions answer a 16-bit 1 or 0. Text buffers have fixed sizes:
 * 64 bytes for QRTGetDeviceNext, 256 for QRTGetOptionValueString. */
#ifndef TARNMGMT_QRT_API_H
#define TARNMGMT_QRT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SNMPv3 parameters passed by value to the ...Ex functions. Texts are
 * zero-terminated within their fields; an empty text or a code outside 0..2
 * keeps the library's default. */
#pragma pack(push, 1)
typedef struct QRTUsmParams {
  char user[64];
  int32_t security_level;  /* 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv */
  int32_t auth_protocol;   /* 0 none, 1 HMAC-MD5, 2 HMAC-SHA1 */
  int32_t priv_protocol;   /* 0 none, 1 DES, 2 AES */
  char auth_pass_phrase[64];
  char priv_pass_phrase[64];
  char context_name[512];
} QRTUsmParams;
#pragma pack(pop)

/* Transport codes. */
#define QRT_TRANSPORT_UDP 1
#define QRT_TRANSPORT_IPX 2
#define QRT_TRANSPORT_UNSERVED 3
#define QRT_TRANSPORT_UDP6 5

/* Text buffer sizes the caller provides. */
#define QRT_DEVICE_TEXT_SIZE 64
#define QRT_OPTION_TEXT_SIZE 256

/* The 16-bit answer of QRTIsSupportedOID for a null handle. */
#define QRT_NULL_HANDLE_ANSWER ((int16_t)-2)

/* Commands of QRTCommandString. */
#define QRT_CMD_COMMUNITY_GET_OPTION "CmdSetCommunityGetOption"
#define QRT_CMD_COMMUNITY_FIND "CmdSetCommunityFind"
#define QRT_CMD_COMMUNITY_WRITE "CmdSetCommunityWrite"

/* Records of the printer information, laid out as the library's
 * qrt_printer_info.h gives them. */
struct QRTStorageInfo;
struct QRTDeviceInfo;
struct QRTInputTrayInfo;
struct QRTOutputTrayInfo;
struct QRTTonerInfo;
struct QRTAlertInfo;
struct QRTJobInfo;

#define QRT_API __attribute__((visibility("default")))

QRT_API int32_t QRTInit(void** handle);
QRT_API void QRTUnInit(void* handle);
QRT_API int32_t QRTCommandString(void* handle, const char* command, const char* value);
QRT_API int32_t QRTCommandInteger(void* handle, const char* command, int32_t* value);

QRT_API int32_t QRTFindDeviceSNMP(void* handle, const char* broadcast, int32_t transport, int32_t timeout_ms,
                                  int32_t retries, int32_t* found);
QRT_API int32_t QRTFindDeviceSNMPEx(void* handle, const char* broadcast, int32_t transport, int32_t version,
                                    QRTUsmParams params, int32_t timeout_ms, int32_t retries, int32_t* found);
QRT_API int32_t QRTFindAddFilter(void* handle, const char* prefix);
QRT_API void QRTFindClearFilter(void* handle);
QRT_API void QRTFindResetPosition(void* handle);
QRT_API int16_t QRTGetDeviceNext(void* handle, char* address, char* model, char* reserved, char* object_id);

QRT_API int32_t QRTInitDevice(void* handle, const char* address, int32_t transport, int32_t timeout_ms,
                              int32_t retries);
QRT_API int32_t QRTInitDeviceEx(void* handle, const char* address, int32_t transport, int32_t version,
                                QRTUsmParams params, int32_t timeout_ms, int32_t retries);
QRT_API int16_t QRTIsSupportedOID(void* handle, const char* prefix);
QRT_API int32_t QRTRefreshOptions(void* handle);
QRT_API int32_t QRTGetOptionValueBoolean(void* handle, const char* name, int32_t tray, int16_t* value);
QRT_API int32_t QRTGetOptionValueInteger(void* handle, const char* name, int32_t tray, int32_t* value);
QRT_API int32_t QRTGetOptionValueUInteger(void* handle, const char* name, int32_t tray, uint32_t* value);
QRT_API int32_t QRTGetOptionValueString(void* handle, const char* name, int32_t tray, char* value);
QRT_API int16_t QRTTransportAvailable(int32_t transport);

QRT_API int32_t QRTGetNumberOfStorageInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetStorageInfo(void* handle, int32_t index, struct QRTStorageInfo* record);
QRT_API int32_t QRTGetNumberOfDeviceInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetDeviceInfo(void* handle, int32_t index, struct QRTDeviceInfo* record);
QRT_API int32_t QRTGetNumberOfInputTrayInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetInputTrayInfo(void* handle, int32_t index, struct QRTInputTrayInfo* record);
QRT_API int32_t QRTGetNumberOfOutputTrayInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetOutputTrayInfo(void* handle, int32_t index, struct QRTOutputTrayInfo* record);
QRT_API int32_t QRTGetNumberOfTonerInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetTonerInfo(void* handle, int32_t index, struct QRTTonerInfo* record);
QRT_API int32_t QRTGetNumberOfAlertInfo(void* handle, int32_t* count);
QRT_API int32_t QRTGetAlertInfo(void* handle, int32_t index, struct QRTAlertInfo* record);
QRT_API int32_t QRTGetNumberOfJobInfo(void* handle, int32_t kind, int32_t* count);
QRT_API int32_t QRTGetJobInfo(void* handle, int32_t index, struct QRTJobInfo* record);
QRT_API int32_t QRTGetPrinterInfo(void* handle, int32_t values[2]);
QRT_API int32_t QRTCancelJob(void* handle, const char* job_id);
QRT_API int32_t QRTGetCharSet(void* handle, int32_t kind, int32_t* charset);

#ifdef __cplusplus
}
#endif

#endif
