// Device-settings blocks: the DEVMODE's device part ("NDEV001"), the
// "TMBINFO" block and the fax destination list ("DFAX001"), kept in printer
// data, in the per-user key or in a document-property file.
#pragma once

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Where device settings are kept.
inline constexpr int kStorePrinterData = 2;
inline constexpr int kStorePerUser = 3;

}  // namespace tarndevmode

int pd_SaveDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, const void* faxList,
                          DWORD faxSize, const void* devicePart, const void* tmbData, DWORD tmbSize);
int pd_LoadDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, void** faxList,
                          void* devicePart, void** tmbData, DWORD* tmbSize);
// The model's default device part (4292 bytes) into the caller's buffer.
int pd_GetDefaultDevicePart(HANDLE printer, void* devicePart);
// The printer's "FaxSendList" blob in a new buffer (caller frees).
int pd_ReadFaxSendList(HANDLE printer, void** buffer, DWORD* size);
