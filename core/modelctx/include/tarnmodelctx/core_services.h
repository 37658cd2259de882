// Wiring of the driver core into the model reader. The reader takes its
// process services through seams (the load lock, the module directory, the
// locale and folder answers behind its locale-dependent defaults); this pair
// routes all of them to the driver core, so that the reader answers exactly
// as the rest of the deliverable does.
//
// tarnui and tarndraw call ctx_InstallCoreServices at start-up and
// ctx_RemoveCoreServices at shut-down, in this order:
//
//   core_SetLayout(own layout)     layout first: it is refused once a slot exists
//   core_CreateLockSlots()         tarnui: DllInitialize; tarndraw: DrvEnableDriver
//   utl_SetModuleHandle(own)       before the first model file: the module
//                                  directory is computed once and then kept
//   ctx_InstallCoreServices()      before any thread opens a model file
//   ...                            model contexts come and go
//   ctx_RemoveCoreServices()       after the last model file is closed
//   core_DeleteLockSlots()         tarnui: process detach; tarndraw: DrvDisableDriver
//
// Installing before the slots exist is harmless: entering or leaving a slot
// that was not created does nothing, so the reader then loads without a lock
// until the slots are created (as every other guarded part of the core does),
// and again after core_DeleteLockSlots. What must not happen is a change of
// the seams, or the creation or deletion of the slots, while another thread
// is inside the reader: the lock it entered would not be the one it leaves.
// The start-up and shut-down steps above run while no other thread does.
#pragma once

// Routes the reader's load lock to lock slot 0 (tarncore::kSlotModelDatabase),
// its module directory to utl_GetModuleDirectory, and its default environment
// to utl_GetPaperRegion, utl_GetCountryClass, utl_GetCountrySubClass,
// utl_GetUiLanguageId and the driver's shared documents folder
// (utl_GetSharedDocumentsPath kind 1, with a trailing backslash).
void ctx_InstallCoreServices();

// Gives the reader back its own services (a private lock, the program's
// directory, and the locale-free defaults).
void ctx_RemoveCoreServices();
