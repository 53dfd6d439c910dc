#pragma once

// The four interfaces of the desktop support plug-in, declared once for both
// sides: the application includes this header, and so does the plug-in, which
// includes nothing else of the application and links none of it. A class's
// conformance is matched by the interface name.
//
// Binary interface (C, so that nothing of either side's C++ crosses):
//   The plug-in exports
//     const VornSupportClass* VornSupportLookupClass(const char* className);
//     const char* VornSupportPrincipalClassName(void);
//   A class answers with a table that begins with a VornSupportClass header:
//     abiVersion     VORN_SUPPORT_ABI_VERSION; any other value is refused
//     interfaceName  the one interface the class conforms to
//     create/destroy the plain initialiser and the release of an instance
//   followed by the interface's operations, in their declared order. The
//   caller checks the interface name before it casts the table.
//
// Only plain values cross: UTF-8 path texts (absolute, no trailing "/"),
// Booleans, numbers and callbacks with a caller-owned context pointer. Texts
// handed to a callback live only for that call. Every call is made on the
// GUI thread and every callback runs there. A callback and its context are
// kept until the operation's stop (or the release of the instance).

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_SUPPORT_ABI_VERSION 1

typedef struct VornSupportClass {
    int abiVersion;
    const char* interfaceName;
    void* (*create)(void);
    // Releasing an instance stops what it runs, except where its interface says otherwise.
    void (*destroy)(void* instance);
} VornSupportClass;

// A batch of changed paths; `count` texts.
typedef void (*VornPathsCallback)(void* context, const char* const* paths, size_t count);
// One item of the watched tree moved from `oldPath` to `newPath` (both inside the tree).
typedef void (*VornMoveCallback)(void* context, const char* oldPath, const char* newPath);
// Chosen folder path or null; error text or null (both null: cancelled).
typedef void (*VornFolderChoiceCallback)(void* context, const char* folderPath, const char* errorText);
// A folder of the watched tree that could not be watched, and why.
typedef void (*VornWatchFailureCallback)(void* context, const char* folderPath, const char* reason);
typedef void (*VornVoidCallback)(void* context);
typedef void (*VornDeltaCallback)(void* context, double dx, double dy);

// "VornVaultWatching", answered by "VornVaultWatcher".
typedef struct VornVaultWatching {
    VornSupportClass base;
    // Replaces any earlier watch. onMove may be null. Returns whether watching started.
    bool (*startWithRoot)(void* instance, const char* rootPath, VornPathsCallback onChange,
                          VornMoveCallback onMove, void* context);
    void (*stop)(void* instance);
    // Reports each folder that cannot be watched (for example when the
    // system's watch limit is reached); onFailure may be null. Kept until
    // replaced.
    void (*setWatchFailureHandler)(void* instance, VornWatchFailureCallback onFailure, void* context);
} VornVaultWatching;

// "VornVaultPanelPresenting", answered by "VornVaultPanel".
typedef struct VornVaultPanelPresenting {
    VornSupportClass base;
    // suggestedName may be null. Returns after the completion has run.
    void (*chooseFolderWithCreate)(void* instance, bool create, bool inDocuments, const char* suggestedName,
                                   VornFolderChoiceCallback completion, void* context);
} VornVaultPanelPresenting;

// "VornWindowChroming", answered by "VornWindowChrome".
typedef struct VornWindowChroming {
    VornSupportClass base;
    void (*setBarHeight)(void* instance, double height);
    void (*beginWindowDrag)(void* instance);
    void (*performTitlebarDoubleClick)(void* instance);
} VornWindowChroming;

// "VornMiddleMouseMonitoring", answered by "VornMiddleMouseMonitor" (the principal class).
typedef struct VornMiddleMouseMonitoring {
    VornSupportClass base;
    void (*startMonitoringOnDown)(void* instance, VornVoidCallback onDown, VornDeltaCallback onDragged,
                                  VornVoidCallback onUp, void* context);
    void (*stopMonitoring)(void* instance);
} VornMiddleMouseMonitoring;

typedef const VornSupportClass* (*VornSupportLookupClassFunction)(const char* className);
typedef const char* (*VornSupportPrincipalClassNameFunction)(void);

#ifdef __cplusplus
}
#endif
