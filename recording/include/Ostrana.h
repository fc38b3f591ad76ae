// Ostrana, the local recording library: its flat C interface.
//
// Threads: every function may be called from the host's user-interface
// thread; the library runs one manager thread of its own between
// IREC_Initialize and IREC_UnInitialize. Texts are UTF-8 ("wide" texts of
// the interface) unless said otherwise. Results: 0 for success, non-zero
// for failure; a null handle or out pointer gives 1.
//
// Settings live in "IRecCtrl.ini" of the folder made of the user's
// application-data folder, the host folder text and "IRecCtrl/" (section
// RECCONFIG, key SPLITTIME: the minutes after which a recording file is
// split, 60 when missing; a value that is not a multiple of 15, or above
// 60, reads as 30).
#pragma once

#if defined(ZUQ_OSTRANA_BUILD)
#define IREC_API __attribute__((visibility("default")))
#else
#define IREC_API
#endif

extern "C" {

// ---- Set-up -------------------------------------------------------------------

// Keeps the host folder text when one is given: a folder relative to the
// application-data folder ("\ZUQClient\alice_server1"; "\" and "/" both
// separate, empty, "." and ".." parts are dropped), or "ZUQWebOcx" for the
// web control's own folder. Reads the settings (creating their folder) and
// starts the record manager with the live-video library's media context.
// 0; 1 when the manager runs already (call IREC_UnInitialize first).
IREC_API int IREC_Initialize(void* mediaContext, const char* hostFolder);
// The language of the library's texts: loads the library folder's
// "IRecCtrl/Language/<name>/". 0 when texts were loaded; 1 for a null or
// empty name or a language without texts (the texts are then empty).
IREC_API int IREC_SetLanguage(const char* languageName);
// Stops the record manager and discards it; a later call starts from the
// defaults (30 split minutes, no host folder). 0; 1 when it did not run.
IREC_API int IREC_UnInitialize();

// ---- Settings -----------------------------------------------------------------

// The running split minutes. 0; 1 for a null out.
IREC_API int IREC_GetRecSplitTime(int* minutes);
// Sets the running split minutes only, without any check. 0.
IREC_API int IREC_SetRecSplitTime(int minutes);
// Writes SPLITTIME ("%d") and sets the running split minutes. 0; 1 when
// the settings file cannot be written (the running value is set anyway).
IREC_API int IREC_WriteFileSplitTime(int minutes);

// ---- Dialogs ------------------------------------------------------------------

// The record management dialog. Not available in this build: *dialog (when
// given) becomes null and the result is 1.
IREC_API int IREC_ManageRec(void* parent, void** dialog);
}
