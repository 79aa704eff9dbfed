# The compiler's run time as the Windows DLLs link it (statically: no
# libgcc, libstdc++ or winpthread DLL beside them), arranged so that freeing
# a DLL leaves nothing of it behind.
#
# ov_unload_clean_runtime(TARGET): TARGET (a DLL) links two pieces of
# src/runtime/:
# - pthread_once_win32.cpp, its pthread_once: the linker's --wrap sends every
#   call of the run time's libraries and of TARGET's own code there. The
#   threading run time's pthread_once records each thread it sees (a handle,
#   an event, a thread-local storage slot) and releases nothing when the DLL
#   is freed; on i686 every DLL calls it while it loads, for the lock of the
#   unwinder's frame registration.
# - exception_pool_win32.cpp, which frees the C++ run time's emergency
#   exception pool when the DLL is freed (the run time keeps it, 19 KiB on
#   i686, 73 KiB on x86_64, per load).
# Both architectures link the same way, so that both run the same code.
function(ov_unload_clean_runtime target)
  if(NOT WIN32)
    return()
  endif()
  target_sources(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/src/runtime/pthread_once_win32.cpp
    ${PROJECT_SOURCE_DIR}/src/runtime/exception_pool_win32.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=pthread_once)
endfunction()
