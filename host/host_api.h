// Export/import markers for the host SDK surface: the host (here the sandbox core) defines these symbols, plugins import them.
#pragma once

#if defined(_WIN32)
#  if defined(SPINDREL_BUILDING_HOST)
#    define HOST_API __declspec(dllexport)
#  else
#    define HOST_API __declspec(dllimport)
#  endif
#else
#  define HOST_API __attribute__((visibility("default")))
#endif

// Marks what a plugin module itself exports to the host (descriptor, factory, teardown, plugin base).
#if defined(_WIN32)
#  define PLUGIN_EXPORT __declspec(dllexport)
#else
#  define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
