# Batched compilation of the test and benchmark programs.
#
# A test file is mostly the headers it includes: compiled alone, each parses GoogleTest, the
# standard library and the engine's headers again, about two thirds of its compile time. So the
# files of a program are compiled in batches: one generated translation unit includes the headers
# of all its files once, then each file inside a namespace of its own,
#
#     #include <gtest/gtest.h>              (every file's includes, once)
#     ...
#     namespace tamvik_batch_0 {
#     #include "/abs/tests/battle/a_test.cpp"   (its own includes are now no-ops)
#     }
#     namespace tamvik_batch_1 {
#     #include "/abs/tests/battle/b_test.cpp"
#     }
#
# so that the helpers two files name alike (in their anonymous namespaces or at file scope) stay
# apart, as they do in translation units of their own. A file joins a batch only when that is safe:
#   - it registers tests or benchmarks (TEST..., BENCHMARK...): it defines nothing others link to;
#   - its #include lines all stand at its top, outside any #if, before its first line of code;
#   - the namespaces it opens at file scope are simple names. One that a header it includes opens
#     too (a rig's `scripttest`) is reopened inside the batch's namespace with a using-directive
#     for the header's, so the file's own names stay apart and the header's are found as before.
# Any other file is compiled on its own, as is every file when TAMVIK_BATCH is 0 or 1. Macros a file
# defines are undefined after it. The batches are written when CMake runs and CMake runs again
# whenever a batched file changes, so a batch always has its files' current includes.

set(TAMVIK_BATCH 8 CACHE STRING
  "Files of a test program, benchmark or library compiled together in one translation unit (0 or 1: each alone)")

# Whether `file` may join a batch; its hoisted includes in <out_includes>, its macros in
# <out_macros>, the named namespaces it opens at file scope that a header it includes opens too in
# <out_shared>.
function(_tamvik_batch_scan file out_ok out_includes out_macros out_shared)
  # Preprocessor lines, file-scope lines (they start in the first column) and registrations.
  file(STRINGS "${file}" lines REGEX "^([ \t]*#|[A-Za-z_{}]|[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|BENCHMARK))")
  get_filename_component(dir "${file}" DIRECTORY)
  set(ok TRUE)
  set(registers FALSE)
  set(top TRUE)
  set(depth 0)
  set(includes "")
  set(headers "")
  set(macros "")
  set(namespaces "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|BENCHMARK|BENCHMARK_CAPTURE|BENCHMARK_TEMPLATE)[ \t]*\\(")
      set(registers TRUE)
    endif()
    if(line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef)")
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^[ \t]*#[ \t]*endif")
      math(EXPR depth "${depth} - 1")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      if(NOT top OR depth GREATER 0)
        set(ok FALSE)
      endif()
      set(name "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "<")
        list(APPEND includes "<${name}>")
      elseif(EXISTS "${dir}/${name}" AND NOT IS_ABSOLUTE "${name}")
        get_filename_component(abs "${dir}/${name}" ABSOLUTE)
        list(APPEND includes "\"${abs}\"")
        list(APPEND headers "${abs}")
      else()
        list(APPEND includes "\"${name}\"")
        if(EXISTS "${PROJECT_SOURCE_DIR}/${name}")
          list(APPEND headers "${PROJECT_SOURCE_DIR}/${name}")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z_0-9]*)")
      list(APPEND macros "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*#")
      # another directive (pragma, undef, error)
    elseif(line MATCHES "^namespace[ \t]+([A-Za-z_][A-Za-z_0-9]*)[ \t]*{")
      list(APPEND namespaces "${CMAKE_MATCH_1}")
      set(top FALSE)
    elseif(line MATCHES "^namespace[ \t]+[A-Za-z_][A-Za-z_0-9:]*[ \t]*{")
      set(ok FALSE)
      set(top FALSE)
    elseif(line MATCHES "^[A-Za-z_{}]")
      set(top FALSE)
    endif()
  endforeach()
  if(NOT registers)
    set(ok FALSE)
  endif()
  # A named namespace of the file's own stays inside the batch's namespace. One that a header it
  # includes opens as well is the header's: the file reopens it there, with the header's names
  # visible (see tamvik_batch_sources).
  set(shared "")
  list(REMOVE_DUPLICATES namespaces)
  foreach(ns IN LISTS namespaces)
    foreach(header IN LISTS headers)
      file(STRINGS "${header}" opens REGEX "^namespace[ \t]+${ns}[ \t]*{")
      if(opens)
        list(APPEND shared "${ns}")
        break()
      endif()
    endforeach()
  endforeach()
  set(${out_ok} ${ok} PARENT_SCOPE)
  set(${out_includes} "${includes}" PARENT_SCOPE)
  set(${out_macros} "${macros}" PARENT_SCOPE)
  set(${out_shared} "${shared}" PARENT_SCOPE)
endfunction()

# tamvik_batch_sources(<target> <out_var> <source>...)
# The sources to compile for <target>: generated batches of the files that may share one (as
# many batches as TAMVIK_BATCH files each need, filled evenly), and the others as they are.
function(tamvik_batch_sources target out_var)
  set(sources ${ARGN})
  if(TAMVIK_BATCH LESS 2)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(batchable "")
  set(position 0)
  foreach(src IN LISTS sources)
    _tamvik_batch_scan("${src}" ok includes macros shared)
    if(ok)
      set(src_includes_${position} "${includes}")
      set(src_macros_${position} "${macros}")
      set(src_shared_${position} "${shared}")
      list(APPEND batchable "${src}")
      math(EXPR position "${position} + 1")
    else()
      list(APPEND result "${src}")
    endif()
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  math(EXPR batches "(${count} + ${TAMVIK_BATCH} - 1) / ${TAMVIK_BATCH}")
  math(EXPR last_batch "${batches} - 1")
  foreach(b RANGE ${last_batch})
    # Files [first, end) of the batchable ones: the batches differ in size by one at most.
    math(EXPR first "${count} * ${b} / ${batches}")
    math(EXPR end "${count} * (${b} + 1) / ${batches}")
    math(EXPR last "${end} - 1")
    set(includes_all "")
    set(files "")
    foreach(p RANGE ${first} ${last})
      list(APPEND includes_all ${src_includes_${p}})
      list(GET batchable ${p} file)
      list(APPEND files "${file}")
    endforeach()
    list(REMOVE_DUPLICATES includes_all)
    set(content "// Generated by CMake (cmake/Unity.cmake): the files below compiled as one.\n")
    foreach(inc IN LISTS includes_all)
      string(APPEND content "#include ${inc}\n")
    endforeach()
    foreach(p RANGE ${first} ${last})
      list(GET batchable ${p} file)
      string(APPEND content "namespace tamvik_batch_${p} {\n")
      foreach(ns IN LISTS src_shared_${p})
        string(APPEND content "namespace ${ns} {\nusing namespace ::${ns};\n}  // namespace ${ns}\n")
      endforeach()
      string(APPEND content "#include \"${file}\"\n}  // namespace tamvik_batch_${p}\n")
      foreach(m IN LISTS src_macros_${p})
        string(APPEND content "#undef ${m}\n")
      endforeach()
    endforeach()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${b}.cpp")
    file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
    list(APPEND result "${out}")
    set_source_files_properties(${files} PROPERTIES HEADER_FILE_ONLY ON)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
    list(APPEND result ${files})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
