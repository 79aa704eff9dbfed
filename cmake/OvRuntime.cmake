# The compiler's run time as the Windows DLLs link it (statically: no
# libgcc, libstdc++ or winpthread DLL beside them), arranged so that freeing
# a DLL leaves nothing of it behind.
#
# ov_unload_clean_runtime(TARGET): TARGET (a DLL) links three pieces of
# src/runtime/:
# - pthread_once_win32.cpp, its pthread_once: the linker's --wrap sends every
#   call of the run time's libraries and of TARGET's own code there. The
#   threading run time's pthread_once records each thread it sees (a handle,
#   an event, a thread-local storage slot) and releases nothing when the DLL
#   is freed; on i686 every DLL calls it while it loads, for the lock of the
#   unwinder's frame registration.
# - emutls_win32.cpp, its __emutls_get_address, where the thread-local
#   variables of the run time and of TARGET's code live (--wrap again): the
#   run time's own keeps them under a key of the threading run time, which
#   records each thread it did not start as pthread_once does, so that every
#   load in which a thread throws and catches an exception would leave four
#   handles, a slot and a kilobyte behind. This one keeps them in a slot of
#   TARGET's own, freed with the variables when TARGET is freed.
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
    ${PROJECT_SOURCE_DIR}/src/runtime/emutls_win32.cpp
    ${PROJECT_SOURCE_DIR}/src/runtime/exception_pool_win32.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=pthread_once -Wl,--wrap=__emutls_get_address)
endfunction()
