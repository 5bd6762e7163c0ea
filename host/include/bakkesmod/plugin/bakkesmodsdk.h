// Plugin types, the host interface version and the export/import markers of the host SDK.
#pragma once

// What a plugin declares itself to be in its descriptor; flags, combinable.
enum PLUGINTYPE {
  PLUGINTYPE_FREEPLAY = 0x01,
  PLUGINTYPE_CUSTOM_TRAINING = 0x02,
  PLUGINTYPE_SPECTATOR = 0x04,
  PLUGINTYPE_BOTAI = 0x08,
  PLUGINTYPE_REPLAY = 0x10,
  PLUGINTYPE_THREADED = 0x20,
  PLUGINTYPE_THREADEDUNLOAD = 0x40
};

// BAKKESMOD_PLUGIN_EXPORT marks what a plugin module exports to the host; BAKKESMOD_PLUGIN_IMPORT
// marks the host's wrapper classes, which plugins import from the SDK library. Outside Windows both
// are default visibility. A library that implements the wrappers defines BAKKESMOD_PLUGIN_IMPORT
// itself, before this header, to export them instead.
#if defined(_WIN32)
#define BAKKESMOD_PLUGIN_EXPORT __declspec(dllexport)
#if !defined(BAKKESMOD_PLUGIN_IMPORT)
#define BAKKESMOD_PLUGIN_IMPORT __declspec(dllimport)
#endif
#else
#define BAKKESMOD_PLUGIN_EXPORT __attribute__((visibility("default")))
#if !defined(BAKKESMOD_PLUGIN_IMPORT)
#define BAKKESMOD_PLUGIN_IMPORT __attribute__((visibility("default")))
#endif
#endif

// Interface version this SDK speaks; the host refuses a module built for another.
#define BAKKESMOD_PLUGIN_API_VERSION 95
