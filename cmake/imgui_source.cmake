# Dear ImGui compiled from a source folder into the static library `imgui_static`: the core sources
# (1.75 has no imgui_tables.cpp; later releases do) with that folder's own imconfig.h, which imgui.h
# includes from beside itself. Used for SPINDREL_IMGUI_DIR on every platform, and for the Windows
# cross build's default, Debian's imgui source package.
#
# Also tells the live window whether the folder has the SDL2 and OpenGL 3 back ends of the same
# release (backends/ from 1.80, examples/ before): SPINDREL_IMGUI_HAS_SDL_BACKENDS (ON/OFF),
# SPINDREL_IMGUI_BACKEND_SOURCES (the two .cpp files) and SPINDREL_IMGUI_BACKEND_DIR (their headers).
function(spindrel_add_imgui_from_source source_dir)
  if(NOT EXISTS "${source_dir}/imgui.h" OR NOT EXISTS "${source_dir}/imgui.cpp")
    message(FATAL_ERROR "SPINDREL_IMGUI_DIR=${source_dir}: no Dear ImGui sources there (imgui.h, imgui.cpp)")
  endif()
  set(sources "")
  foreach(name IN ITEMS imgui.cpp imgui_draw.cpp imgui_widgets.cpp imgui_tables.cpp)
    if(EXISTS "${source_dir}/${name}")
      list(APPEND sources "${source_dir}/${name}")
    endif()
  endforeach()
  add_library(imgui_static STATIC ${sources})
  target_include_directories(imgui_static SYSTEM PUBLIC "${source_dir}")
  # Third-party code as released: its own warnings are not ours to fix.
  if(NOT MSVC)
    target_compile_options(imgui_static PRIVATE -w)
  endif()
  if(MINGW)
    # Default clipboard functions use user32; imm32 only where the release enables its IME defaults.
    target_link_libraries(imgui_static PUBLIC user32 imm32)
  elseif(NOT WIN32)
    target_link_libraries(imgui_static PUBLIC m)
  endif()

  set(has_backends OFF)
  set(backend_sources "")
  set(backend_dir "")
  foreach(dir IN ITEMS backends examples)
    foreach(sdl IN ITEMS imgui_impl_sdl.cpp imgui_impl_sdl2.cpp)
      if(NOT has_backends AND EXISTS "${source_dir}/${dir}/${sdl}" AND EXISTS "${source_dir}/${dir}/imgui_impl_opengl3.cpp")
        set(has_backends ON)
        set(backend_sources "${source_dir}/${dir}/${sdl}" "${source_dir}/${dir}/imgui_impl_opengl3.cpp")
        set(backend_dir "${source_dir}/${dir}")
      endif()
    endforeach()
  endforeach()
  set(SPINDREL_IMGUI_HAS_SDL_BACKENDS ${has_backends} PARENT_SCOPE)
  set(SPINDREL_IMGUI_BACKEND_SOURCES "${backend_sources}" PARENT_SCOPE)
  set(SPINDREL_IMGUI_BACKEND_DIR "${backend_dir}" PARENT_SCOPE)
endfunction()
