// The texts that name this plugin to the host. The one place for the version and display name: the
// root CMakeLists.txt reads both from here for the project version and the version resource, so
// the module's sources need no generated header and build the same with any host SDK setup.
#pragma once

// Class name in the descriptor and name of the settings panel.
inline constexpr const char kPluginClassName[] = "spindrel";
// Display name in the descriptor.
inline constexpr const char kPluginDisplayName[] = "Quendra";
// Version text in the descriptor; equals the module's file version.
inline constexpr const char kPluginVersion[] = "2.0.0.416";
