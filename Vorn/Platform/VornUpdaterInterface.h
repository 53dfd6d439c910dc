#pragma once

// The binary interface of the update-checker plug-in, which is not part of
// the application: a shared library "VornUpdaterPlugin.so" in the
// application's install folder that exports
//     const VornUpdaterPluginClass* VornUpdaterPrincipalClass(void);
// Its table:
//   abiVersion       VORN_UPDATER_ABI_VERSION; any other value is refused
//   create/destroy   the plain initialiser and the release of an instance
//   startUpdater     sent once at start-up; null: not implemented
//   checkForUpdates  sent for each "Check for Updates…"; null: not implemented
// Every call is made on the GUI thread; nothing crosses but the instance.
//
// On Debian the package manager updates the application, so no such
// plug-in is installed and the loader reports its absence.

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_UPDATER_ABI_VERSION 1

typedef struct VornUpdaterPluginClass {
    int abiVersion;
    void* (*create)(void);
    void (*destroy)(void* instance);
    void (*startUpdater)(void* instance);
    void (*checkForUpdates)(void* instance);
} VornUpdaterPluginClass;

typedef const VornUpdaterPluginClass* (*VornUpdaterPrincipalClassFunction)(void);

#ifdef __cplusplus
}
#endif
