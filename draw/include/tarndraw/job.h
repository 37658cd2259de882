// The life of one print job inside the driver, as far as the DDI bodies
// need it: reset and set-up at StartDoc, abort, free, and the checks other
// steps make of the job's state.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"

struct DddFile;

// Points the temporary-file records at the model's registry root.
void job_UseModelTempFileRoot(DddFile* model);
// Stores the spooler job id in the document-monitor slot and clears its
// handle; 0, or -1 without a PDEV.
int job_SetJobId(DriverPdev* pdev, std::int32_t jobId);
// The document-monitor record: job id and no handle; as job_SetJobId.
int job_InitMonitorJob(DriverPdev* pdev, HANDLE printer, std::int32_t jobId);
// At StartDoc: clears the job's settings, page record and state, builds the
// settings (job_BuildJobSettings), keeps the printer as the job's data,
// chooses the job's face-substitution list, drops a fax recipient list left
// from before and makes a new (closed) output stream; 0, or -1 at the first
// step that fails.
int job_ResetJob(DriverPdev* pdev, HANDLE printer);
// At StartDoc after the reset: the per-job objects (page-CTM cache, colour
// state, page colour flag, image cache, rotation buffer, job-info record),
// the temporary files' registry root of the model, the started flag and the
// names; then opens the output stream on the job's printer. A page-CTM cache
// switched off (setting 336, model section 6) is made with its comparison
// off: every page matrix is written. -1 without opening the stream when one
// of the objects (the rotation buffer aside) is missing.
int job_CreateJobObjects(DriverPdev* pdev, LPCWSTR documentName, LPCWSTR outputName);
// Frees the per-job objects and what the escapes kept for the job, releases a
// registered document-monitor job without executing it; 0, or -1 when a
// free failed.
int job_FreeJobObjects(DriverPdev* pdev);
// Clears the job and frees its stream and objects; 0 (-1 without a PDEV).
int job_FreeJobState(DriverPdev* pdev);
// Aborts a started job: closes the stream (with its final flush) and frees
// the job's objects; -1 when already aborted or never started.
int job_AbortJob(DriverPdev* pdev);
// Started and header prepared.
bool job_IsJobOpen(const DriverPdev* pdev);
// A ResetPDEV step: -1 when either PDEV is aborted or the new one has a page
// open; else marks the new PDEV's geometry stale; 0.
int job_MarkResetPdev(DriverPdev* newPdev, DriverPdev* oldPdev);
// Sets the extension-escape state up while GDIINFO is filled: the extension
// version, the layout flags setting and the mode the model allows; -1 without
// a PDEV or model, or for a model that refuses the mode.
int job_InitExtensionState(DriverPdev* pdev);
