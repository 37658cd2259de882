// Version migration of DEVMODEs and printer settings blocks.
//
// A DEVMODE or PrinterData block handed in may come from an older (or newer)
// driver or from another model. Migration decides whether it is copied as it
// is, replaced by the model's defaults, or converted field by field into the
// current layout. The version of a DEVMODE is its private driver version
// (setting 0x0101) with its layout revision (0x0102); that of a PrinterData
// block its driver version (0x200C) with its layout revision (0x200B).
//
// DEVMODEs from private version 0x5003 on share the current field order up to
// their own end and are converted by a raw copy plus fix-ups; older ones
// (0x0100-0x4007 and 0x5000-0x5002) are first lifted to a 0x5003 record with
// the old-layout tables below.
//
// Every record handed in is read only within the byte count its caller
// vouches for; a field beyond it counts as a failed read, which ends in the
// model's defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndm/dm_dictionary.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Answers of the migrations.
inline constexpr int kMigrateConverted = 0;
inline constexpr int kMigrateCopied = 1;
inline constexpr int kMigrateDefaults = 2;
inline constexpr int kMigrateFailed = -1;

// Private driver versions at which the DEVMODE layout or its conversion rules
// changed.
inline constexpr std::uint16_t kDevmodeVersionFirstOld = 0x0100;   // oldest record with a layout table
inline constexpr std::uint16_t kDevmodeVersionLastOld = 0x4007;    // newest record of the old family
inline constexpr std::uint16_t kDevmodeVersion5000 = 0x5000;       // first record of the second family
inline constexpr std::uint16_t kDevmodeVersionLifted = 0x5003;     // first record in the current field order
inline constexpr std::uint16_t kDevmodeVersionSplitBits = 0x5005;  // 0x01C6/0x01C7 and the moved printer settings
inline constexpr std::uint16_t kDevmodeVersionFinishing = 0x5040;  // staple value 11 of feature bit 45
// Driver version of a lifted PrinterData block.
inline constexpr std::uint16_t kPrinterDataVersionLifted = 0x5000;

// A DEVMODE's private part starts at dmSize; its model name (setting 0x0103)
// lies 4 bytes into it, 32 characters in a 64-byte field.
inline constexpr DWORD kModelNameOffsetInPrivatePart = 4;
inline constexpr DWORD kModelNameChars = 32;
inline constexpr DWORD kModelNameBytes = kModelNameChars * 2;
// A private part of at most this many bytes cannot hold the model name.
inline constexpr DWORD kMinDriverExtra = kModelNameOffsetInPrivatePart + kModelNameBytes;

// Version header of a DEVMODE.
struct DevmodeVersionHeader {
  WORD dmSize = 0;
  WORD dmSpecVersion = 0;
  WORD dmDriverExtra = 0;
  WORD version = 0;   // private driver version, setting 0x0101
  WORD revision = 0;  // layout revision, setting 0x0102
  WCHAR modelName[kModelNameChars + 1] = {};
};

// Version header of a PrinterData block.
struct PrinterDataVersionHeader {
  WORD revision = 0;   // 0x200B
  WORD version = 0;    // 0x200C
  WORD blockSize = 0;  // 0x200A
  WORD modelCode = 0;  // 0x1411
};

// Old-layout tables: where an older DEVMODE kept each setting. Rows are
// dictionary rows whose offset is the place in the old record; each row list
// ends with ID 0, each step list with a null row list and the range list with
// a null step list.
struct OldLayoutStep {
  const tarndm::FidItemRow* rows;
  std::uint16_t version;  // applies to records of at least this version
};
struct OldDevmodeLayout {
  const OldLayoutStep* steps;
  std::uint16_t lowest;
  std::uint16_t highest;
};

// Kinds of the final lift rules.
inline constexpr int kLiftOldRecord = 1;   // 0x0100-0x4007
inline constexpr int kLiftRecord5000 = 2;  // 0x5000-0x5002

}  // namespace tarndevmode

// The old-layout tables, ended by a range with a null step list.
const tarndevmode::OldDevmodeLayout* dm_OldDevmodeLayouts();
// The layout that serves a private driver version (the last range holding
// it), or null.
const tarndevmode::OldDevmodeLayout* dm_FindOldDevmodeLayout(std::uint16_t version);

// --- DEVMODE -----------------------------------------------------------------------
// Makes the 1604-byte document part `dst` from the `srcSize` bytes at `src`:
// 1 copied, 2 defaults taken, 0 converted field by field, -1 failure (not even
// the defaults could be built). deviceName names the printer whose defaults
// and printer data are used.
int dm_MigrateDevmode(const void* src, DWORD srcSize, void* dst, LPCWSTR deviceName, DddContext* ctx);

// Reads the version header of the input and makes the current one from the
// model's defaults. 0 when a read or default fails, when a field lies beyond
// srcSize, or when the input's dmDriverExtra is 68 or less.
int dm_ReadDevmodeHeader(DddContext* ctx, const void* src, DWORD srcSize, tarndevmode::DevmodeVersionHeader* input,
                         tarndevmode::DevmodeVersionHeader* current);

// Conversion of a record of private version 0x5003 or later into the
// document part `dst`, starting from the model's defaults (whose header is
// the current one): 0 converted, 2 defaults taken, -1 failure.
int dm_ConvertDevmodeLayout(LPCWSTR deviceName, DddContext* ctx, const tarndevmode::DevmodeVersionHeader* srcHeader,
                            const void* src, DWORD srcSize, void* dst);
// The raw copy of a conversion into `dst` (a whole DEVMODE): the public part
// and the private part each as far as both records have it, the destination's
// sizes and versions kept. The number of bytes copied, or -1.
int dm_CopyRawLayout(const tarndevmode::DevmodeVersionHeader* srcHeader, const void* src, DWORD srcSize, void* dst);
// Fix-up f: settings that older drivers kept in the printer's settings block
// move into the document part `dst`; the printer's device settings are
// stored back into its printer data on the way. Nonzero on success.
int dm_MovePrinterSettings(LPCWSTR deviceName, DddContext* ctx, void* dst);

// Fills the 5896-byte `buf` with a 0x5003 record made from an older `src`.
// Nonzero on success.
int dm_LiftDevmodeVersion(const tarndevmode::DevmodeVersionHeader* srcHeader, const void* src, DWORD srcSize,
                          const tarndevmode::DevmodeVersionHeader* liftedHeader, void* buf, LPCWSTR deviceName,
                          DddContext* ctx);
// Copies the settings the old-layout rows name from `src` into `buf`. Nonzero
// on success; 0 when no layout serves the version, a row lies beyond srcSize
// or a write fails.
int dm_CopyOldLayout(std::uint16_t version, const void* src, DWORD srcSize, void* buf);
// The rules for records of 0x0100-0x4007. Nonzero on success.
int dm_ApplyOldRecordRules(std::uint16_t version, std::uint16_t revision, const void* src, DWORD srcSize, void* buf,
                           LPCWSTR deviceName, DddContext* ctx);
// The final rules of a lift (kind kLiftOldRecord or kLiftRecord5000).
// Nonzero on success.
int dm_ApplyLiftRules(int kind, std::uint16_t version, const void* src, DWORD srcSize,
                      const tarndevmode::DevmodeVersionHeader* liftedHeader, void* buf, LPCWSTR deviceName,
                      DddContext* ctx);

// The 5896-byte favourite form of a stored DEVMODE of `storedSize` bytes.
int dm_MigrateFavoriteDevmode(HANDLE printer, const void* stored, DWORD storedSize, void* out);

// --- PrinterData ----------------------------------------------------------------------
// Makes the 6148-byte block `dst` from the `srcSize` bytes at `src`: 1 copied,
// 2 defaults taken, 0 converted, -1 failure or a null argument.
int pd_MigratePrinterData(const void* src, DWORD srcSize, void* dst, DddContext* ctx);
// Both version headers. 0 when a read or default fails.
int pd_ReadPrinterDataHeader(DddContext* ctx, const void* src, DWORD srcSize,
                             tarndevmode::PrinterDataVersionHeader* input,
                             tarndevmode::PrinterDataVersionHeader* current);
// Conversion of a block of driver version 0x5000 or later: 0 converted, 2
// defaults taken, -1 failure.
int pd_ConvertPrinterDataLayout(const tarndevmode::PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                                const tarndevmode::PrinterDataVersionHeader* curHeader, void* dst, DddContext* ctx);
// The raw copy of a conversion; the number of bytes copied, or -1.
int pd_CopyRawPrinterData(const tarndevmode::PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                          const tarndevmode::PrinterDataVersionHeader* curHeader, void* dst);
// Fills the 6148-byte `buf` with a 0x5000 block made from an older `src`.
// Nonzero on success.
int pd_LiftPrinterData(const tarndevmode::PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                       const tarndevmode::PrinterDataVersionHeader* liftedHeader, void* buf, DddContext* ctx);
