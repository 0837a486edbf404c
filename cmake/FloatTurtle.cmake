# Rewrites the integer literals JUCE 7.0.5's LV2 manifest helper writes for parameter ranges
# (lv2:default, lv2:minimum, lv2:maximum and the scale points' rdf:value) as decimals: every
# parameter it writes has the range atom:Float, and an integer literal there is of the wrong type.
#   cmake -DBUNDLE=dir -P FloatTurtle.cmake
file(GLOB ttls "${BUNDLE}/*.ttl")
if(NOT ttls)
  message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
foreach(ttl IN LISTS ttls)
  file(READ "${ttl}" text)
  string(REGEX REPLACE "(lv2:default|lv2:minimum|lv2:maximum|rdf:value) (-?[0-9]+)([ \t\n])" "\\1 \\2.0\\3"
         fixed "${text}")
  if(NOT fixed STREQUAL text)
    file(WRITE "${ttl}" "${fixed}")
  endif()
endforeach()
