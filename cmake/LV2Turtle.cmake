# Mends the Turtle that JUCE 7.0.5's LV2 manifest helper writes into the bundle, so that every statement
# is valid for its subject and a host reads each parameter as the plug-in treats it:
#   cmake -DBUNDLE=dir -DLICENSE=uri -P LV2Turtle.cmake
# Each mend below takes one file's text and gives it back mended; running them twice changes nothing.
# Statements of our own that the bundle gains (presets, say) belong in a function of their own here.

# Turtle separates statements with ';', CMake's list separator: the text is handled as one string, and
# passed by variable name, never expanded unquoted.

# Calls mend(block_var) on every statement block (the text between blank lines) of text_var.
macro(for_each_block text_var mend)
  set(_rest "${${text_var}}")
  set(_mended "")
  while(NOT _rest STREQUAL "")
    string(FIND "${_rest}" "\n\n" _at)
    if(_at EQUAL -1)
      set(_block "${_rest}")
      set(_rest "")
      set(_gap "")
    else()
      string(SUBSTRING "${_rest}" 0 ${_at} _block)
      math(EXPR _after "${_at} + 2")
      string(SUBSTRING "${_rest}" ${_after} -1 _rest)
      set(_gap "\n\n")
    endif()
    cmake_language(CALL ${mend} _block)
    string(APPEND _mended "${_block}${_gap}")
  endwhile()
  set(${text_var} "${_mended}")
endmacro()

# Parameters. JUCE writes every one with the range atom:Float and integer literals for its bounds, and a
# switch's or a choice's kind as lv2:portProperty, which only a port may have. Its patch messages carry
# plain values, but it writes a choice's scale points at normalised ones (0, 1/3, 2/3, 1 for 0..3).
# A switch becomes atom:Bool with bounds 0 and 1; a choice atom:Int with its points at its plain values
# 0, 1, 2, ... in order; every other parameter stays atom:Float with decimal bounds.
function(mend_parameter block_var)
  set(block "${${block_var}}")
  if(NOT block MATCHES "\ta lv2:Parameter ;")
    return()
  endif()
  if(block MATCHES "lv2:toggled")
    string(REPLACE "rdfs:range atom:Float" "rdfs:range atom:Bool" block "${block}")
    # A switch needs no labelled points: its bounds end the statement.
    string(REGEX REPLACE "[ \t]*;\n\tlv2:portProperty.*$" " ." block "${block}")
  elseif(block MATCHES "lv2:enumeration")
    string(REPLACE "rdfs:range atom:Float" "rdfs:range atom:Int" block "${block}")
    string(REGEX REPLACE "[ \t]*;\n\tlv2:portProperty [^\n]*\n" " ;\n" block "${block}")
    string(REGEX MATCH "lv2:minimum (-?[0-9]+)" _ "${block}")
    set(value ${CMAKE_MATCH_1})
    set(mended "")
    while(1)
      string(FIND "${block}" "rdf:value " at)
      if(at EQUAL -1)
        break()
      endif()
      string(SUBSTRING "${block}" 0 ${at} head)
      math(EXPR after "${at} + 10")
      string(SUBSTRING "${block}" ${after} -1 block)
      string(REGEX REPLACE "^[^ \t\n]+" "" block "${block}")
      string(APPEND mended "${head}rdf:VALUE ${value}")
      math(EXPR value "${value} + 1")
    endwhile()
    string(REPLACE "rdf:VALUE " "rdf:value " block "${mended}${block}")
  elseif(block MATCHES "rdfs:range atom:Float")
    string(REGEX REPLACE "(lv2:default|lv2:minimum|lv2:maximum) (-?[0-9]+)([ \t\n])" "\\1 \\2.0\\3" block
                         "${block}")
  endif()
  set(${block_var} "${block}" PARENT_SCOPE)
endfunction()

# The plug-in. JUCE writes the maintainer and the release on the plug-in, which is no doap:Project,
# with an empty homepage and mail address. They move to the project the plug-in names with
# lv2:project, which also carries the licence, as the plug-in does.
function(mend_plugin block_var)
  set(block "${${block_var}}")
  if(NOT block MATCHES "\ta lv2:InstrumentPlugin ;" OR NOT block MATCHES "doap:maintainer")
    return()
  endif()
  string(REGEX MATCH "doap:name \"([^\"]*)\"" _ "${block}")
  set(name "${CMAKE_MATCH_1}")
  string(REGEX MATCH "foaf:name \"([^\"]*)\"" _ "${block}")
  set(maintainer "${CMAKE_MATCH_1}")
  string(REGEX MATCH "doap:revision \"([^\"]*)\"" _ "${block}")
  set(revision "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\tdoap:maintainer \\[[^]]*\\] ;\n" "" block "${block}")
  string(REGEX REPLACE "\tdoap:release \\[[^]]*\\] ;\n" "" block "${block}")
  set(tail "")
  if(block MATCHES "\n$")
    set(tail "\n")
  endif()
  string(STRIP "${block}" block)
  string(REPLACE "\tdoap:description" "\tlv2:project plug:project ;\n\tdoap:license <${LICENSE}> ;\n\tdoap:description"
                 block "${block}")
  string(APPEND block "\n\n"
         "plug:project\n"
         "\ta doap:Project ;\n"
         "\tdoap:name \"${name}\" ;\n"
         "\tdoap:license <${LICENSE}> ;\n"
         "\tdoap:maintainer [\n"
         "\t\ta foaf:Person ;\n"
         "\t\tfoaf:name \"${maintainer}\" ;\n"
         "\t] ;\n"
         "\tdoap:release [\n"
         "\t\ta doap:Version ;\n"
         "\t\tdoap:revision \"${revision}\" ;\n"
         "\t] .${tail}")
  set(${block_var} "${block}" PARENT_SCOPE)
endfunction()

# The audio outputs. JUCE's wrapper enables every output bus and writes all 34 channels, but never tells the
# plug-in which ports a host connected, so a track on its own output would be lost in a host that left that
# port unconnected: every port is one the host must connect. Each is named for its output and side, as the
# port groups are named for their outputs.
function(mend_audio_ports text_var)
  set(text "${${text_var}}")
  string(REPLACE "\t\tlv2:portProperty lv2:connectionOptional ;\n" "" text "${text}")
  foreach(n RANGE 1 34)
    math(EXPR output "(${n} - 1) / 2")
    math(EXPR side "(${n} - 1) % 2")
    set(owner "Main")
    if(output GREATER 0)
      set(owner "Track ${output}")
    endif()
    set(sides Left Right)
    list(GET sides ${side} name)
    string(REPLACE "lv2:name \"Audio Out ${n}\" ;" "lv2:name \"${owner} ${name}\" ;" text "${text}")
  endforeach()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# The keys of the plug-in's state, which presets and hosts' saved states use: defined and labelled.
function(define_state_keys text_var)
  set(text "${${text_var}}")
  if(text MATCHES "\nplug:Program\n")
    return()
  endif()
  string(STRIP "${text}" text)
  string(APPEND text "\n\n"
         "plug:Program\n"
         "\ta rdf:Property ;\n"
         "\trdfs:label \"program\" ;\n"
         "\trdfs:comment \"The number of the program a preset selects.\" ;\n"
         "\trdfs:range xsd:int .\n"
         "\n"
         "plug:StateString\n"
         "\ta rdf:Property ;\n"
         "\trdfs:label \"session\" ;\n"
         "\trdfs:comment \"The whole session: parameters and patterns.\" ;\n"
         "\trdfs:range atom:String .\n")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# The UI. JUCE lists ui:noUserResize as extension data although it is a feature, opts:interface as a
# feature although it is extension data, and ui:resize in both, which the UI extension deprecates. The
# hosts' UI wrappers offer and call the resize interface whatever the Turtle says (jalv and Ardour
# embed the X11 window through suil), so only the statements that are true and current stay.
function(mend_ui text_var)
  set(text "${${text_var}}")
  string(REPLACE "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\topts:interface ;\n"
                 text "${text}")
  string(REGEX REPLACE "\tlv2:optionalFeature\n\t\tui:[a-zA-Z]+ ,\n\t\topts:interface ,\n"
                       "\tlv2:optionalFeature\n" text "${text}")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

macro(mend_file name)
  set(file "${BUNDLE}/${name}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no ${name} in ${BUNDLE}")
  endif()
  file(READ "${file}" text)
  set(before "${text}")
  cmake_language(CALL ${ARGN})
  if(NOT text STREQUAL before)
    file(WRITE "${file}" "${text}")
  endif()
endmacro()

macro(mend_dsp)
  for_each_block(text mend_parameter)
  for_each_block(text mend_plugin)
  mend_audio_ports(text)
  define_state_keys(text)
endmacro()
macro(mend_ui_file)
  mend_ui(text)
endmacro()

if(NOT LICENSE)
  message(FATAL_ERROR "LICENSE (the licence's URI) is not set")
endif()
mend_file(dsp.ttl mend_dsp)
mend_file(ui.ttl mend_ui_file)
