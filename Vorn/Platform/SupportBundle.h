#pragma once

// Finding the desktop support plug-in and its classes.
//
// The plug-in is the shared library "VornMacSupport.so" in the application's
// built-in plug-ins folder: the folder of the executable, the install
// folder (code is loaded from nowhere else); only `setPlugInsFolder`
// (tests) points elsewhere. A plug-in is loaded the first time one of its classes is asked
// for and stays loaded for the life of the process.
//
// A missing folder, plug-in, class, interface or a wrong binary version
// answers null: only the feature that asked is off. GUI thread only.

#include "Vorn/Platform/VornSupportInterfaces.h"

#include <QString>
#include <optional>

namespace vorn::SupportBundle {

inline constexpr const char* fileName = "VornMacSupport.so";

// The built-in plug-ins folder, or nothing when it does not exist.
std::optional<QString> plugInsFolder();
// Overrides the folder (tests); nullopt restores the default lookup.
void setPlugInsFolder(std::optional<QString> folder);

// The class `className` when it conforms to `interfaceName`; null otherwise.
const VornSupportClass* findClass(const char* className, const char* interfaceName);
// The plug-in's principal class when it conforms to `interfaceName`.
const VornSupportClass* principalClass(const char* interfaceName);

} // namespace vorn::SupportBundle
